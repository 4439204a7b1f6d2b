// What the application shell calls of the application core: start-up, settings load, the periodic tick and
// shutdown, the chart paint under the view tree, the zoom keys, and the chart centre and scale saved on closing.
// The program hands the shell the application core (app/AppCore.h); tests hand it fakes.
//
// UI thread only.
#pragma once

#include <string>

namespace Velkor {

class Canvas;
class uiRootPack;

class ShellCore {
public:
    virtual ~ShellCore() = default;

    // Brings the core's services up; true when the core runs (also when it ran already).
    virtual bool Startup() = 0;
    // After a failed Startup: what kept it from starting, in the pilot's words, for the failure message; empty when
    // nothing more than the failure can be said.
    virtual std::string StartFailureText() { return {}; }
    // The same in English on one line, for other starts to read ("the working folder <path> cannot be made:
    // Permission denied"); empty when nothing more can be said.
    virtual std::string StartFailureLine() { return {}; }
    // Takes them down again; nothing when start-up never completed.
    virtual void Shutdown() = 0;
    // Fills the settings record from the settings store and applies it (nothing when the store is not open).
    virtual void LoadSettings() = 0;
    // The application tick: every 10 ms from the main dialog's timer.
    virtual void Tick() = 0;

    // Paints the chart under the view tree: the rendered chart image, the overlay layers, the north arrow and the
    // scale bar. The first paint with a size sets the main chart view up.
    virtual void PaintChart(Canvas* canvas, int width, int height, uiRootPack* host) = 0;
    // The notice pins, drawn after the chart.
    virtual void PaintPinMarkers(Canvas* canvas) = 0;

    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    // The chart centre (degrees) and display scale denominator, as the settings record keeps them.
    virtual void GetViewCenter(double& longitude, double& latitude) = 0;
    virtual double GetViewScale() = 0;
    // The screen's pixel pitch in millimetres.
    virtual float PixelPitch() = 0;
};

}  // namespace Velkor
