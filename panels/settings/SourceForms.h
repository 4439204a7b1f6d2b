// The two forms that make a position source the chosen one: COMSettingForm (view 1008, "串口设置") for the serial
// device's port number and baud rate, ServerForm (view 1000, "服务器设置") for the network source's host and port.
// Both are 60 × 38 layout units, centred at half the window's width and 45 % of its height, with two labelled edit
// fields (at most 20 characters each) and the buttons "确定" and "取消".
//
// Save ("确定") checks both fields before anything is written:
//   serial   the port a whole number of 1 to 1024 (the ports the serial source opens), the rate a whole number the
//            serial source can set (BaudRateSpeed);
//   network  the host a host name, an IPv4 or an IPv6 address, the port a whole number of 1 to 65535.
// A whole number is written with ASCII digits only (no sign, point or exponent). A refused field is framed red, the
// form stays open and the toast says "请输入合法数字!" (a number) or "请输入服务器地址" (the host); nothing is stored
// and OnSaved is not called. An accepted save writes the record and, while the settings store is open, the store
// (serial: "PosDev" 2, "ComPort", "ComBaudRate"; network: "PosDev" 1, "WifiHost", "WifiPort"), then calls OnSaved
// and closes the form. The serial form hands OnSaved the row text "COM<port> : <rate>"; the network form writes its
// row's value text "<host>:<port>" itself, the port as stored. "取消" and the close button write nothing and call
// nothing. Starting the input is the opener's work (MainMenuPage.h).
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/Color.h"
#include "ui/uiForm.h"

namespace Velkor {
class Canvas;
class uiEditView;
class uiView;
}  // namespace Velkor

namespace UI {

class BkStNormalItem;
class FormTitle;

// The red frame of a refused field.
constexpr Velkor::Color kRefusedFieldFrame{0xFF0000E6u};

// A whole number in ASCII digits within the bounds; false otherwise (also for more than ten digits).
bool ParseWholeNumber(std::wstring_view text, int32_t lowest, int32_t highest, int32_t& value);
// A host name (labels of letters, digits and '-', not starting or ending with '-', at most 63 characters each, 253 in
// all), a dotted IPv4 address or an IPv6 address; false for an empty text, blanks or anything else.
bool IsHostText(std::wstring_view text);

// What both forms share: the views, the edit painter and the refused frames.
class SourceForm : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kFirstLabelId = 1;
    static constexpr Velkor::uiViewId kSecondLabelId = 2;
    static constexpr Velkor::uiViewId kFirstFieldId = 3;
    static constexpr Velkor::uiViewId kSecondFieldId = 4;
    static constexpr Velkor::uiViewId kOkId = 5;
    static constexpr Velkor::uiViewId kCancelId = 6;

    ~SourceForm() override;

    // Closes the form; nothing else.
    void Cancel();
    // The field's draw: the outline (white, red while refused) unless the edit window stands over it, then the text
    // or the hint.
    static void DrawField(SourceForm* form, Velkor::uiEditView* field, Velkor::Canvas* canvas);

    FormTitle* titleRow = nullptr;
    Velkor::uiEditView* firstField = nullptr;
    Velkor::uiEditView* secondField = nullptr;
    std::wstring firstHint;
    std::wstring secondHint;
    // The fields refused by the last save (cleared by a change of their text).
    bool firstRefused = false;
    bool secondRefused = false;

protected:
    SourceForm(Velkor::uiViewId formId, std::wstring_view title, std::wstring_view firstLabel,
               std::wstring_view secondLabel, Velkor::Color labelColour);
    // Marks the refused fields, shows the toast and asks for a repaint.
    void Refuse(bool first, bool second, std::wstring_view toast);
    void CloseForm();
};

class COMSettingForm : public SourceForm {
public:
    static constexpr Velkor::uiViewId kFormId = 1008;

    // The fields from "ComPort" and "ComBaudRate".
    COMSettingForm();
    ~COMSettingForm() override;

    // The OK action (see the top of this file). True when saved.
    bool Save();

    std::function<void(const std::string& rowText)> OnSaved;
};

class ServerForm : public SourceForm {
public:
    static constexpr Velkor::uiViewId kFormId = 1000;

    // The fields from "WifiHost" and "WifiPort"; the row's value text is written on save.
    explicit ServerForm(BkStNormalItem* wifiRow);
    ~ServerForm() override;

    bool Save();

    std::function<void()> OnSaved;
    BkStNormalItem* row = nullptr;

private:
    std::weak_ptr<void> rowAlive_;
};

}  // namespace UI
