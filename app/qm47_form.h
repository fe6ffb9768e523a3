// The main window: every control as a field named as the control, every handler as a method
// named after its control and event. Its sources in app/ split it by subject: layout, session,
// start-up and settings, receiving, and one file per operator tool.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/capture_recording.h"
#include "app/input_freshness.h"
#include "app/session_history.h"
#include "app/session_status.h"
#include "protocol/nvt_decoder.h"
#include "toolkit/controls.h"
#include "toolkit/net/wsocket.h"

class TQM47f1 : public tk::TForm {
  public:
    // `programPath` is the full path of the running program file; the settings file lies
    // beside it unless `settingsFile` names another (the command line's --settings). The socket
    // is the window's connection (the real one, or a test's).
    TQM47f1(tk::Application& app, tk::net::TWSocket& socket, std::string programPath,
            std::string settingsFile = {});
    ~TQM47f1() override;

    // ---- controls, in the order they are built
    tk::TLabel laIPAddrTxt;
    tk::TEdit IPAddress;
    tk::TLabel laTCPTxt;
    tk::TEdit IPPort;
    tk::TBitBtn buConnect;
    tk::TBitBtn AYTBtn;
    tk::TButton CloseBtn;

    tk::TPanel paOut;
    tk::TCheckBox LED0, LED1, LED2, LED3, LED4, LED5, LED6, LED7;
    tk::TLabel laOut0Txt, laOut1Txt, laOut2Txt, laOut3Txt, laOut4Txt, laOut5Txt, laOut6Txt,
        laOut7Txt;
    tk::TButton buPrettyPattern;

    tk::TPanel paIn;
    tk::TShape TB0, TB1, TB2, TB3, TB4, TB5, TB6, TB7;
    tk::TLabel laIn0Txt, laIn1Txt, laIn2Txt, laIn3Txt, laIn4Txt, laIn5Txt, laIn6Txt, laIn7Txt;
    tk::TButton buReadInputs;
    tk::TCheckBox cbReadRepeatedly;
    tk::TLabel laReadFreq;
    tk::TShape shTickTock;

    tk::TLabel laLogNRecTextTxt;
    tk::TCheckBox HexOutput;
    tk::TCheckBox NVTFiltr;
    tk::TMemo Memo;

    tk::TEdit SendTxt;
    tk::TCheckBox SendHex;
    tk::TBitBtn SendBtn;
    tk::TBitBtn ClearBtn;

    tk::TLabel laPoweredTxt;
    tk::TLabel laOrvaneTxt;
    tk::TLabel laAndTxt;
    tk::TLabel laBeliskTxt;
    tk::TLabel laIOContTxt;
    tk::TImage Image1;
    tk::TLabel laZelkorInfo1txt;
    tk::TLabel laZelkorInfo2Txt;
    // Below the designed layout: the session, the traffic, the inputs' age, the capture.
    tk::TStatusBar StatusBar;

    tk::net::TWSocket& ClientSocket;
    tk::TTimer Timer1;
    tk::TTimer Timer2;
    // Runs while a burst of big chunks is being read: the big-chunk warning has been shown for
    // it, and it ends after a whole interval without a big chunk.
    tk::TTimer BurstTimer;
    // Refreshes the status line's ages and counters while any of them can change.
    tk::TTimer StatusTimer;
    // Runs while an input report is due: its tick marks the inputs stale.
    tk::TTimer StaleTimer;

    // ---- handlers: the window (app/qm47_layout.cpp)
    void CloseBtnClick(tk::TObject* Sender);
    void ClearBtnClick(tk::TObject* Sender);
    void MemoLinesDropped(tk::TObject* Sender);
    void laOrvaneTxtClick(tk::TObject* Sender);
    void laBeliskTxtClick(tk::TObject* Sender);
    void laIOContTxtClick(tk::TObject* Sender);

    // ---- the session (app/session.cpp)
    void IPAddressChange(tk::TObject* Sender);
    void IPPortChange(tk::TObject* Sender);
    void buConnectClick(tk::TObject* Sender);
    void ClientSocketSessionConnected(tk::TObject* Sender, std::uint16_t ErrCode);
    void ClientSocketSessionClosed(tk::TObject* Sender, std::uint16_t ErrCode);
    void ClientSocketError(tk::TObject* Sender);
    void AYTBtnClick(tk::TObject* Sender);

    // ---- the status line and stale inputs (app/status_line.cpp)
    void StatusTimerTimer(tk::TObject* Sender);
    void StaleTimerTimer(tk::TObject* Sender);
    // The log's count of rows it dropped to stay within its limit.
    void setLogRowsDropped(std::uint64_t rows);
    bool inputsStale() const { return freshness_.stale(); }

    // Panels of StatusBar, in order.
    enum StatusPanel : std::size_t {
        spSession,
        spTraffic,
        spReads,
        spInputs,
        spCapture,
        spLog,
        spNote,  // why Connect is disabled, or that polling runs without a session
        spCount
    };

    // ---- the capture file (app/capture.cpp)
    // Starts writing every event of the session to `target`, or to an automatically named
    // file when it is a folder; a running capture is stopped first. False, after an error box
    // naming the file and the reason, when the file cannot be opened.
    bool StartCapture(const std::string& target);
    void StopCapture();
    bool capturing() const { return capture_.running(); }

    // ---- the history (app/session_history.h): every event of every session, bounded
    SessionHistory History;
    std::string capturePath() const { return capture_.path(); }
    // The file name a capture started now would get in a folder.
    std::string suggestedCaptureName() const;

    // ---- start-up, settings, shutdown (app/startup.cpp)
    void FormCreate(tk::TObject* Sender);
    void FormClose(tk::TObject* Sender, tk::TCloseAction& Action);
    void FormDestroy(tk::TObject* Sender);

    // ---- receiving (app/receive.cpp)
    void ClientSocketDataAvailable(tk::TObject* Sender, std::uint16_t ErrCode);
    void BurstTimerTimer(tk::TObject* Sender);
    void LEDOnOff(tk::TShape& Shape, bool Lit);

    // ---- manual send (app/manual_send.cpp)
    void SendBtnClick(tk::TObject* Sender);
    void SendTxtKeyPress(tk::TObject* Sender, char& Key);

    // ---- inputs (app/input_polling.cpp)
    void ReadInputs();
    void buReadInputsClick(tk::TObject* Sender);
    void cbReadRepeatedlyClick(tk::TObject* Sender);
    void Timer1Timer(tk::TObject* Sender);

    // ---- outputs (app/output_switches.cpp)
    void WriteLEDs();
    void LED0Click(tk::TObject* Sender);
    void buPrettyPatternClick(tk::TObject* Sender);
    void Timer2Timer(tk::TObject* Sender);

    // The designed private values, for tests only.
    std::int32_t patternBitForTests() const { return PatternBit; }
    protocol::NvtState nvtStateForTests() const { return NvtState; }

    const std::string& programPath() const { return programPath_; }
    // The file FormCreate reads and FormDestroy writes.
    std::string settingsFile() const;

    std::array<tk::TCheckBox*, 8> LEDs();
    std::array<tk::TShape*, 8> TBs();

  private:
    bool IsValidIPAddress(const std::string& Text);
    void EnableIOControls(bool On);
    void SendOutputFrame(std::uint8_t mask);
    void ToggleTickTock();

    // Sends through the socket; the session counts and the capture records what it took
    // (app/session.cpp).
    int Send(std::string_view bytes);
    // The session (or attempt) is over; the first reason given is the one shown.
    void EndSession(const std::string& words);

    // The status line and the inputs' freshness shown (app/status_line.cpp).
    void RefreshStatusLine();
    void RefreshIndicatorAges();
    void ShowFreshness(bool wasStale);
    void ArmStaleTimer();
    void UpdateStatusTimer();
    std::optional<tk::Millis> pollingPeriod() const;

    // The controller a capture is named for: the session's, else the boxes' (app/capture.cpp).
    std::pair<std::string, std::string> captureEndpoint() const;
    void CaptureFailed(const std::string& words);

    // The four settings as FormDestroy writes them (app/startup.cpp).
    std::array<std::string, 4> settingTexts() const;

    void buildLayout();
    void anchorControls();
    void describeControls();
    void connectHandlers();

    std::int32_t PatternBit = 0;
    // Carries over from chunk to chunk; each new connection starts it in plain data.
    protocol::NvtState NvtState = protocol::nsData;
    // A big chunk was read since BurstTimer's last tick.
    bool bigChunkSinceTick_ = false;
    protocol::ChunkLines chunkLines_;

    SessionStatus session_;
    InputFreshness freshness_;
    std::uint64_t logRowsDropped_ = 0;
    CaptureRecording capture_;
    // Posted calls hold it weakly, so none runs after the window is gone.
    std::shared_ptr<char> alive_ = std::make_shared<char>();

    std::string programPath_;
    std::string settingsFile_;
    // How many of the four settings start-up applied, and the controls' values before it.
    std::size_t settingsApplied_ = 4;
    std::array<std::string, 4> designedSettings_;
};

// The one instance, set before its creation handler runs.
extern TQM47f1* QM47f1;

// The settings file of a program file: its extension (from the last "." after the last "/")
// replaced by ".ini", or ".ini" appended.
std::string settingsFileFor(const std::string& programPath);

// A settings file named on the command line, made ready before the window is built: its full
// path (a relative name is taken from the current folder), and its folder created if missing.
struct ChosenSettingsFile {
    std::string path;
    std::string refusal;  // not empty: the name cannot hold settings (it is a folder)
    std::string warning;  // not empty: the folder could not be made, so the write at exit fails
};
ChosenSettingsFile chooseSettingsFile(const std::string& given);
