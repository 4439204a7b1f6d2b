// The serial form saved from the main menu opens the serial source on the pseudo-terminal mapped to the typed port,
// and the source's reader thread delivers what the terminal sends.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "panels/settings/SourceForms.h"
#include "tests/panels/settings/LoopbackNmeaSource.h"
#include "tests/panels/settings/SettingsScreen.h"
#include "tests/support/AisWriter.h"
#include "tests/support/PseudoTerminal.h"
#include "traffic/SerialPort.h"

namespace Velkor {
namespace {

using SettingsTesting::SettingsScreen;

// The position input's serial calls on the real serial source.
class SerialSourceConsumers : public SettingsConsumers {
public:
    // The Velkor:: qualifier is needed: inside the class the plain name finds this member, which
    // hides the free function. The result is kept so that the test can check it after the click.
    void OpenSerialPort(int32_t port, int32_t baudRate) override { opened = Velkor::OpenSerialPort(port, baudRate); }
    void CloseSerialPort() override { SerialPort().Close(); }
    // Starts as a failure, so Opened can only come from a real call.
    SerialOpenResult opened = SerialOpenResult::NoPort;
};

TEST(SourceFormsThreadsTest, SerialSaveOpensThePseudoTerminalMappedToThePort)
{
    TestSupport::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.IsOpen());
    std::mutex mutex;
    std::vector<std::string> sentences;
    // The sink runs on the reader thread while the test polls the vector, hence the mutex. The
    // view is copied into a string because its characters may not outlast the call.
    SetSerialSentenceSink([&mutex, &sentences](std::string_view sentence) {
        std::lock_guard<std::mutex> lock(mutex);
        sentences.emplace_back(sentence);
    });
    // Every port except 3 leads to a path that does not exist, so a save passing on the wrong
    // number cannot report Opened.
    SetSerialDeviceMap([&terminal](int32_t port) {
        return port == 3 ? terminal.SlavePath() : std::string("/dev/nonexistent-serial-device");
    });
    {
        SettingsScreen s;
        SerialSourceConsumers serial;
        AppCoreHooks hooks;
        hooks.settings = {&serial};
        // Installed before the form is saved, so that the save reaches the serial consumer above.
        SetAppCoreHooks(std::move(hooks));
        s.Open();
        s.Relayout();
        s.ClickRow(UI::MainMenuRow::kSerial);
        auto* form = dynamic_cast<UI::COMSettingForm*>(s.host->root.FindView(UI::COMSettingForm::kFormId));
        ASSERT_NE(form, nullptr);
        s.Type(form->firstField, "3");
        s.Type(form->secondField, "38400");
        s.Click(form->pack.FindView(UI::SourceForm::kOkId));
        EXPECT_EQ(s.RowAt(UI::MainMenuRow::kSerial)->ValueText, L"COM3 : 38400");
        EXPECT_EQ(serial.opened, SerialOpenResult::Opened);
        EXPECT_TRUE(SerialPort().IsOpen());
        EXPECT_EQ(SerialPort().PortNumber(), 3);
        EXPECT_EQ(SerialPort().PortName(), terminal.SlavePath());

        const std::string rmc =
            TestSupport::NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
        const std::string gga =
            TestSupport::NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
        ASSERT_TRUE(terminal.Write(rmc + "\r\n" + gga + "\r\n"));
        // Polls up to 5000 times with a 1 ms pause, so a silent source fails after at least five
        // seconds. The lock is released before each sleep, otherwise the sink would be held up.
        for (int i = 0; i < 5000; ++i) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!sentences.empty()) {
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Closed while the sink and the vector it captures still exist.
        SerialPort().Close();
    }
    // Both functions capture locals of this test by reference, so they are removed before those
    // locals go.
    SetSerialDeviceMap({});
    SetSerialSentenceSink({});
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(sentences.empty());
    // Only the first sentence is checked, since the wait may end before the second arrives.
    EXPECT_NE(sentences[0].find("GPRMC,123519"), std::string::npos);
}

TEST(SourceFormsThreadsTest, NetworkSaveConnectsTheSourceToTheLoopbackServer)
{
    SettingsScreen s;
    SettingsTesting::LoopbackNmeaSource source;
    AppCoreHooks hooks;
    hooks.settings = {&source.Consumers()};
    SetAppCoreHooks(std::move(hooks));
    // Starts on the serial source, so the save has to switch the source for the network row to be
    // marked.
    CurrentSettings().PosDev = 2;
    s.Open();
    s.Relayout();
    s.ClickRow(UI::MainMenuRow::kWifi);
    auto* form = dynamic_cast<UI::ServerForm*>(s.host->root.FindView(UI::ServerForm::kFormId));
    ASSERT_NE(form, nullptr);
    // The port is asked from the running server, so the typed text and all expected values are
    // built from it.
    const std::string port = std::to_string(source.ServerPort());
    s.Type(form->firstField, "127.0.0.1");
    s.Type(form->secondField, port);
    s.Click(form->pack.FindView(UI::SourceForm::kOkId));
    EXPECT_EQ(s.host->root.FindView(UI::ServerForm::kFormId), nullptr);
    EXPECT_EQ(s.RowAt(UI::MainMenuRow::kWifi)->ValueText, Utf8ToWide("127.0.0.1:" + port));
    EXPECT_EQ(s.RowAt(UI::MainMenuRow::kWifi)->MarkColor.Word(), 0xFFFBC150u);
    EXPECT_EQ(s.Stored("WifiPort"), port);
    // The row and the stored port only show that the form saved; the received sentences prove that
    // the source really connected, and the next line that it did so just once.
    ASSERT_TRUE(source.CycleUntilSentences(2));
    EXPECT_EQ(source.Accepted(), 1u);
    EXPECT_NE(source.Sentences()[0].find("GPRMC,123519"), std::string::npos);
}

}  // namespace
}  // namespace Velkor
