// The window as designed: every control's place, size, caption and initial state, the
// wiring of its handlers, and the handlers that belong to the window itself.
#include <optional>
#include <string>
#include <utility>

#include "app/artwork.h"
#include "app/qm47_form.h"

// The constructor sets it as its last step and the destructor clears it only while it still points
// at that window, so a second window's pointer is not wiped by the first one's end.
TQM47f1* QM47f1 = nullptr;

namespace {

// The one box the three credit labels show when clicked.
constexpr const char* kNotImplemented = "Not implemented. Skeleton in place.";

// The designed outer height; the status line adds its own below it.
constexpr int kDesignedHeight = 366;
// Added to kDesignedHeight in buildLayout, so the window is 366 + 36 = 402 high and the status
// line, placed at top 366, fits below the designed layout.
constexpr int kStatusBarHeight = 36;

// Bounds first, then tab order; the labels, shapes, image and status line are placed without a tab
// and so pass the default -1.
void place(tk::TControl& control, int left, int top, int width, int height, int tab = -1) {
    control.setBounds(left, top, width, height);
    control.setTabOrder(tab);
}

// An empty name leaves the caption to name the control, so the name a voice-control user says
// is the one on screen.
void describe(tk::TControl& control, std::string name, std::string description,
              std::string hint = {}) {
    control.setAccessibleName(std::move(name));
    control.setAccessibleDescription(std::move(description));
    control.setHint(std::move(hint));
}

}  // namespace

// The switches, the indicators and their number labels, the pattern and read controls and the
// tick-tock shape name their panel as second argument, and their coordinates in buildLayout are
// within it: LED7 sits at 12 + 16 * 7 = 124, inside paOut's width of 149. The status line is built
// with spCount (seven) panels.
TQM47f1::TQM47f1(tk::Application& app, tk::net::TWSocket& socket, std::string programPath,
                 std::string settingsFile)
    : tk::TForm(app, "QM47f1"),
      laIPAddrTxt(*this, nullptr, "laIPAddrTxt"),
      IPAddress(*this, nullptr, "IPAddress"),
      laTCPTxt(*this, nullptr, "laTCPTxt"),
      IPPort(*this, nullptr, "IPPort"),
      buConnect(*this, nullptr, "buConnect"),
      AYTBtn(*this, nullptr, "AYTBtn"),
      CloseBtn(*this, nullptr, "CloseBtn"),
      paOut(*this, nullptr, "paOut"),
      LED0(*this, &paOut, "LED0"),
      LED1(*this, &paOut, "LED1"),
      LED2(*this, &paOut, "LED2"),
      LED3(*this, &paOut, "LED3"),
      LED4(*this, &paOut, "LED4"),
      LED5(*this, &paOut, "LED5"),
      LED6(*this, &paOut, "LED6"),
      LED7(*this, &paOut, "LED7"),
      laOut0Txt(*this, &paOut, "laOut0Txt"),
      laOut1Txt(*this, &paOut, "laOut1Txt"),
      laOut2Txt(*this, &paOut, "laOut2Txt"),
      laOut3Txt(*this, &paOut, "laOut3Txt"),
      laOut4Txt(*this, &paOut, "laOut4Txt"),
      laOut5Txt(*this, &paOut, "laOut5Txt"),
      laOut6Txt(*this, &paOut, "laOut6Txt"),
      laOut7Txt(*this, &paOut, "laOut7Txt"),
      buPrettyPattern(*this, &paOut, "buPrettyPattern"),
      paIn(*this, nullptr, "paIn"),
      TB0(*this, &paIn, "TB0"),
      TB1(*this, &paIn, "TB1"),
      TB2(*this, &paIn, "TB2"),
      TB3(*this, &paIn, "TB3"),
      TB4(*this, &paIn, "TB4"),
      TB5(*this, &paIn, "TB5"),
      TB6(*this, &paIn, "TB6"),
      TB7(*this, &paIn, "TB7"),
      laIn0Txt(*this, &paIn, "laIn0Txt"),
      laIn1Txt(*this, &paIn, "laIn1Txt"),
      laIn2Txt(*this, &paIn, "laIn2Txt"),
      laIn3Txt(*this, &paIn, "laIn3Txt"),
      laIn4Txt(*this, &paIn, "laIn4Txt"),
      laIn5Txt(*this, &paIn, "laIn5Txt"),
      laIn6Txt(*this, &paIn, "laIn6Txt"),
      laIn7Txt(*this, &paIn, "laIn7Txt"),
      buReadInputs(*this, &paIn, "buReadInputs"),
      cbReadRepeatedly(*this, &paIn, "cbReadRepeatedly"),
      laReadFreq(*this, &paIn, "laReadFreq"),
      shTickTock(*this, &paIn, "shTickTock"),
      laLogNRecTextTxt(*this, nullptr, "laLogNRecTextTxt"),
      HexOutput(*this, nullptr, "HexOutput"),
      NVTFiltr(*this, nullptr, "NVTFiltr"),
      Memo(*this, nullptr, "Memo"),
      SendTxt(*this, nullptr, "SendTxt"),
      SendHex(*this, nullptr, "SendHex"),
      SendBtn(*this, nullptr, "SendBtn"),
      ClearBtn(*this, nullptr, "ClearBtn"),
      laPoweredTxt(*this, nullptr, "laPoweredTxt"),
      laOrvaneTxt(*this, nullptr, "laOrvaneTxt"),
      laAndTxt(*this, nullptr, "laAndTxt"),
      laBeliskTxt(*this, nullptr, "laBeliskTxt"),
      laIOContTxt(*this, nullptr, "laIOContTxt"),
      Image1(*this, nullptr, "Image1"),
      laZelkorInfo1txt(*this, nullptr, "laZelkorInfo1txt"),
      laZelkorInfo2Txt(*this, nullptr, "laZelkorInfo2Txt"),
      StatusBar(*this, nullptr, "StatusBar", spCount),
      ClientSocket(socket),
      Timer1(*this, "Timer1"),
      Timer2(*this, "Timer2"),
      BurstTimer(*this, "BurstTimer"),
      StatusTimer(*this, "StatusTimer"),
      StaleTimer(*this, "StaleTimer"),
      capture_(app.loop()),
      programPath_(std::move(programPath)),
      settingsFile_(std::move(settingsFile)) {
    // Designed values go in before any handler is connected, so they raise nothing.
    buildLayout();
    // Runs after buildLayout has sized the window and placed every control it anchors.
    anchorControls();
    describeControls();
    connectHandlers();
    // Published only once every handler is wired.
    QM47f1 = this;
}

// The socket is the caller's object, held by reference, so its four handlers are cleared here:
// events it raises later then cannot call into this window. The capture is stopped before that.
TQM47f1::~TQM47f1() {
    destroy();
    capture_.stop();
    ClientSocket.OnSessionConnected = nullptr;
    ClientSocket.OnSessionClosed = nullptr;
    ClientSocket.OnDataAvailable = nullptr;
    ClientSocket.OnError = nullptr;
    // A pointer to another window is left as it is.
    if (QM47f1 == this) {
        QM47f1 = nullptr;
    }
}

// Index i is output bit i: WriteLEDs sets bit i from leds[i], so LED3 alone gives the mask 8. The
// order is also the one buildLayout and describeControls number the switches by.
std::array<tk::TCheckBox*, 8> TQM47f1::LEDs() {
    return {&LED0, &LED1, &LED2, &LED3, &LED4, &LED5, &LED6, &LED7};
}

// Index i is input i, in the same order as LEDs().
std::array<tk::TShape*, 8> TQM47f1::TBs() {
    return {&TB0, &TB1, &TB2, &TB3, &TB4, &TB5, &TB6, &TB7};
}

void TQM47f1::buildLayout() {
    // 620 wide, and 366 + 36 = 402 high with the status line.
    setBounds(109, 49, 620, kDesignedHeight + kStatusBarHeight);

    place(laIPAddrTxt, 16, 10, 51, 13);
    laIPAddrTxt.setCaption("IP Address");
    place(IPAddress, 76, 6, 121, 21, 0);
    IPAddress.setText("IPAddress");
    place(laTCPTxt, 216, 10, 58, 13);
    laTCPTxt.setCaption("TCP/IP Port");
    place(IPPort, 280, 6, 45, 21, 1);
    IPPort.setText("80");
    place(buConnect, 340, 4, 69, 25, 2);
    buConnect.setCaption("&Connect");
    // Connect, AYT, the switches, Pretty Pattern, Read Once, Read Repeatedly and Send all start
    // disabled; nothing in this file enables them.
    buConnect.setEnabled(false);
    place(AYTBtn, 420, 4, 41, 25, 6);
    AYTBtn.setCaption("AYT");
    AYTBtn.setEnabled(false);
    place(CloseBtn, 508, 4, 63, 25, 8);
    CloseBtn.setCaption("Close");

    place(paOut, 12, 36, 149, 81, 13);
    const auto leds = LEDs();
    tk::TLabel* outLabels[] = {&laOut0Txt, &laOut1Txt, &laOut2Txt, &laOut3Txt,
                               &laOut4Txt, &laOut5Txt, &laOut6Txt, &laOut7Txt};
    for (int i = 0; i < 8; ++i) {
        // Room for the box only: the caption is there but does not show.
        place(*leds[i], 12 + 16 * i, 8, 16, 17, i);
        leds[i]->setCaption("LED" + std::to_string(i));
        leds[i]->setEnabled(false);
        place(*outLabels[i], 16 + 16 * i, 28, i == 5 ? 7 : 6, 12);
        outLabels[i]->setCaption(std::to_string(i));
    }
    place(buPrettyPattern, 36, 44, 81, 25, 8);
    buPrettyPattern.setCaption("Pretty Pattern");
    buPrettyPattern.setEnabled(false);

    place(paIn, 180, 36, 281, 81, 12);
    const auto tbs = TBs();
    tk::TLabel* inLabels[] = {&laIn0Txt, &laIn1Txt, &laIn2Txt, &laIn3Txt,
                              &laIn4Txt, &laIn5Txt, &laIn6Txt, &laIn7Txt};
    // The indicators step 20 px from 20 (TB3 at 80), but their labels are listed one by one: TB3's
    // label is at 86.
    const int inLabelLeft[] = {23, 43, 65, 86, 106, 125, 144, 165};
    for (int i = 0; i < 8; ++i) {
        place(*tbs[i], 20 + 20 * i, 8, 17, 17);
        // Grey brush and grey pen is the "unknown" state describeControls gives the indicators: no
        // reading yet.
        tbs[i]->setBrushColor(tk::clGray);
        tbs[i]->setPen(tk::clGray, 3);
        place(*inLabels[i], inLabelLeft[i], 29, i == 5 ? 7 : 6, 12);
        inLabels[i]->setCaption(std::to_string(i));
    }
    // The indicators and the read controls place themselves within paIn's width of 281.
    place(buReadInputs, 194, 8, 75, 25, 0);
    buReadInputs.setCaption("Read Once");
    buReadInputs.setEnabled(false);
    place(cbReadRepeatedly, 28, 52, 113, 17, 1);
    cbReadRepeatedly.setCaption("Read Repeatedly");
    cbReadRepeatedly.setEnabled(false);
    place(laReadFreq, 144, 52, 104, 13);
    // Matches Timer1's 250 ms interval below: 1000 / 250 = 4 reads per second.
    laReadFreq.setCaption("Four times per second");
    place(shTickTock, 256, 52, 12, 12);
    // ToggleTickTock swaps blue and red at every read request, so the shape starts on one of its
    // two states.
    shTickTock.setBrushColor(tk::clBlue);
    shTickTock.setPen(tk::clBlack, 1);

    place(laLogNRecTextTxt, 8, 136, 103, 13);
    laLogNRecTextTxt.setCaption("Log and received text");
    place(HexOutput, 160, 136, 121, 17, 11);
    HexOutput.setCaption("Show Output in Hex");
    place(NVTFiltr, 352, 136, 97, 17, 10);
    NVTFiltr.setCaption("NVT echo filter");
    place(Memo, 8, 156, 449, 85, 3);
    Memo.append("This panel is not important, if all you want to do is send and receive");
    Memo.append("digital outputs and inputs. It has more to do with other features of the");
    Memo.append("I/O Controller. \"AYT\" (on button) stands for \"Are You There\".");
    Memo.append("");
    Memo.append("Log and received text:");

    place(SendTxt, 8, 252, 177, 21, 4);
    SendTxt.setText("Enter something!");
    place(SendHex, 200, 254, 49, 17, 9);
    SendHex.setCaption("HEX");
    place(SendBtn, 276, 250, 75, 25, 7);
    SendBtn.setCaption("Send");
    SendBtn.setEnabled(false);
    place(ClearBtn, 420, 250, 37, 25, 5);
    // A picture only, so describeControls gives it a name and a hint.
    ClearBtn.setGlyph(artwork::clearButtonGlyph(), 2);

    place(laPoweredTxt, 512, 55, 56, 13);
    laPoweredTxt.setCaption("Powered by");
    place(laOrvaneTxt, 520, 81, 39, 13);
    laOrvaneTxt.setCaption("Orvane");
    place(laAndTxt, 528, 102, 18, 13);
    laAndTxt.setCaption("and");
    place(laBeliskTxt, 504, 128, 68, 13);
    laBeliskTxt.setCaption("Belisk");
    place(laIOContTxt, 488, 160, 108, 20);
    laIOContTxt.setCaption("I/O Controller");
    laIOContTxt.font = tk::TFont{16, true, true, tk::clRed};
    place(Image1, 500, 205, 87, 68);
    Image1.setPicture(artwork::logo());
    place(laZelkorInfo1txt, 8, 284, 564, 13);
    laZelkorInfo1txt.setCaption(artwork::kCreditTools);
    place(laZelkorInfo2Txt, 8, 304, 513, 13);
    laZelkorInfo2Txt.setCaption(artwork::kCreditAuthor);
    // The view keeps it along the bottom edge, across the window's width.
    place(StatusBar, 0, kDesignedHeight, 620, kStatusBarHeight);
    // Filled now, before any handler is connected, so the status line has its text when the window
    // first shows.
    RefreshStatusLine();

    // Timer1 polls four times per second. Timer2 steps the pattern: it starts at bit 1 and doubles
    // per tick, so the run sends 1, 2, 4 … 128 and ends on the eighth tick, 8 × 200 = 1600 ms
    // after it starts.
    Timer1.setInterval(tk::Millis(250));
    Timer2.setInterval(tk::Millis(200));
    BurstTimer.setInterval(tk::Millis(1000));
}

// How the window grows: the log takes every pixel the window gains beyond its designed size;
// the controls below it keep their distance to the bottom edge, and those to its right (the
// close button, the credits and the logo) theirs to the right edge. The clear button stays
// under the log's right end. Everything else stays where it was designed.
void TQM47f1::anchorControls() {
    const std::pair<tk::TControl*, tk::TAnchors> anchors[] = {
        {&Memo, tk::akLeft | tk::akTop | tk::akRight | tk::akBottom},
        {&CloseBtn, tk::akRight | tk::akTop},
        {&laPoweredTxt, tk::akRight | tk::akTop},
        {&laOrvaneTxt, tk::akRight | tk::akTop},
        {&laAndTxt, tk::akRight | tk::akTop},
        {&laBeliskTxt, tk::akRight | tk::akTop},
        {&laIOContTxt, tk::akRight | tk::akTop},
        {&Image1, tk::akRight | tk::akTop},
        {&SendTxt, tk::akLeft | tk::akBottom},
        {&SendHex, tk::akLeft | tk::akBottom},
        {&SendBtn, tk::akLeft | tk::akBottom},
        {&ClearBtn, tk::akRight | tk::akBottom},
        {&laZelkorInfo1txt, tk::akLeft | tk::akBottom},
        {&laZelkorInfo2Txt, tk::akLeft | tk::akBottom},
    };
    // Controls absent from the list keep the anchors the toolkit builds them with.
    for (const auto& [control, edges] : anchors) {
        control->setAnchors(edges);
    }
}

// What a screen reader says of each control, and the tooltips where the screen shows no words:
// the picture-only button, the caption-less switches and the indicators, whose colours are
// also given as states ("on" is lit: the input's bit is clear).
void TQM47f1::describeControls() {
    describe(IPAddress, "Controller IPv4 address", "Four numbers separated by dots");
    describe(IPPort, "Controller TCP port", "Digits only");
    // An empty name: the caption "&Connect" names it.
    describe(buConnect, "", "Opens or closes the connection to the controller");
    describe(AYTBtn, "", "Sends the Telnet Are You There probe", "Are You There");
    describe(CloseBtn, "", "Closes the connection and the program");

    describe(paOut, "Outputs", "");
    const auto leds = LEDs();
    for (int i = 0; i < 8; ++i) {
        const std::string name = "Output " + std::to_string(i);
        // The switches show no caption, so the same words go in as name and hint.
        describe(*leds[i], name, "Switches output " + std::to_string(i) + " on or off", name);
    }
    describe(buPrettyPattern, "", "Lights each output in turn, then switches them all off");

    describe(paIn, "Inputs", "");
    const auto tbs = TBs();
    for (int i = 0; i < 8; ++i) {
        const std::string name = "Input " + std::to_string(i);
        describe(*tbs[i], name, "", name);
        tbs[i]->setIndicatorStates({{tk::clLime, "on", true},
                                    {tk::clGreen, "off", false},
                                    {tk::clGray, "unknown", std::nullopt}});
    }
    describe(buReadInputs, "", "Reads the eight inputs once");
    describe(cbReadRepeatedly, "", "Reads the eight inputs four times per second");
    describe(shTickTock, "Poll indicator", "Changes colour at every read request",
             "Poll indicator");
    // Neither colour says anything of the inputs, so both states carry no value.
    shTickTock.setIndicatorStates(
        {{tk::clBlue, "blue", std::nullopt}, {tk::clRed, "red", std::nullopt}});

    describe(HexOutput, "", "Also logs every received chunk as hexadecimal bytes");
    describe(NVTFiltr, "", "Leaves bare NOP bytes out of the logged text");
    describe(Memo, "Log and received text", "What the controller sends, and the program's notes");

    describe(SendTxt, "Text or hex bytes to send",
             "Enter sends it; with HEX ticked, pairs of hexadecimal digits separated by spaces");
    describe(SendHex, "", "Sends the text as hexadecimal byte pairs");
    describe(SendBtn, "", "Sends the text");
    describe(ClearBtn, "Clear log", "Empties the log", "Clear log");

    describe(Image1, "Logo", "");
    describe(StatusBar, "Status", "The session, the bytes both ways, and how old the inputs are");
}

void TQM47f1::connectHandlers() {
    // Wraps a member function pointer in a callable that forwards whatever arguments the event
    // passes, so one helper serves events of every signature used below.
    auto bind = [this](auto method) {
        return [this, method](auto&&... args) { (this->*method)(args...); };
    };
    IPAddress.OnChange = bind(&TQM47f1::IPAddressChange);
    IPPort.OnChange = bind(&TQM47f1::IPPortChange);
    buConnect.OnClick = bind(&TQM47f1::buConnectClick);
    AYTBtn.OnClick = bind(&TQM47f1::AYTBtnClick);
    CloseBtn.OnClick = bind(&TQM47f1::CloseBtnClick);
    for (tk::TCheckBox* led : LEDs()) {
        // All eight switches share one handler: WriteLEDs reads every box anyway, so which one was
        // clicked makes no difference.
        led->OnClick = bind(&TQM47f1::LED0Click);
    }
    buPrettyPattern.OnClick = bind(&TQM47f1::buPrettyPatternClick);
    buReadInputs.OnClick = bind(&TQM47f1::buReadInputsClick);
    cbReadRepeatedly.OnClick = bind(&TQM47f1::cbReadRepeatedlyClick);
    // The key is passed by reference, so setting it to 0 in SendTxtKeyPress reaches the edit box
    // that raised the event.
    SendTxt.OnKeyPress = [this](tk::TObject* Sender, char& Key) { SendTxtKeyPress(Sender, Key); };
    SendBtn.OnClick = bind(&TQM47f1::SendBtnClick);
    ClearBtn.OnClick = bind(&TQM47f1::ClearBtnClick);
    Memo.OnLinesDropped = bind(&TQM47f1::MemoLinesDropped);
    laOrvaneTxt.OnClick = bind(&TQM47f1::laOrvaneTxtClick);
    laBeliskTxt.OnClick = bind(&TQM47f1::laBeliskTxtClick);
    laIOContTxt.OnClick = bind(&TQM47f1::laIOContTxtClick);

    ClientSocket.OnDataAvailable = bind(&TQM47f1::ClientSocketDataAvailable);
    ClientSocket.OnSessionConnected = bind(&TQM47f1::ClientSocketSessionConnected);
    ClientSocket.OnSessionClosed = bind(&TQM47f1::ClientSocketSessionClosed);
    ClientSocket.OnError = bind(&TQM47f1::ClientSocketError);
    Timer1.OnTimer = bind(&TQM47f1::Timer1Timer);
    Timer2.OnTimer = bind(&TQM47f1::Timer2Timer);
    BurstTimer.OnTimer = bind(&TQM47f1::BurstTimerTimer);
    StatusTimer.OnTimer = bind(&TQM47f1::StatusTimerTimer);
    StaleTimer.OnTimer = bind(&TQM47f1::StaleTimerTimer);
    capture_.OnFailed = [this](const std::string& words) { CaptureFailed(words); };
    // The history sees what the capture file would, whether or not one is written.
    capture_.OnRecord = [this](std::int64_t unixMicros, protocol::CaptureDirection direction,
                               std::string_view bytes) {
        History.record(unixMicros, direction, bytes);
    };

    OnCreate = bind(&TQM47f1::FormCreate);
    // Likewise by reference: FormClose's change to Action reaches the form.
    OnClose = [this](tk::TObject* Sender, tk::TCloseAction& Action) { FormClose(Sender, Action); };
    OnDestroy = bind(&TQM47f1::FormDestroy);
}

// The form's close handlers run through close(), so closing by button and by the window frame take
// one path.
void TQM47f1::CloseBtnClick(tk::TObject* /*Sender*/) {
    close();
}

// The dropped-row count is read back from the log after clearing rather than set to zero here, so
// the status line shows whatever count the log keeps.
void TQM47f1::ClearBtnClick(tk::TObject* /*Sender*/) {
    Memo.clear();
    setLogRowsDropped(Memo.droppedCount());
}

void TQM47f1::MemoLinesDropped(tk::TObject* /*Sender*/) {
    // A full log drops lines with nearly every chunk of a flood: while the status line ticks,
    // the count shows at its next tick, as the byte counters do.
    logRowsDropped_ = Memo.droppedCount();
    // While StatusTimer runs, the next tick shows the new count; otherwise the line is refreshed
    // now, or the count would wait for some other refresh.
    if (!StatusTimer.enabled()) {
        RefreshStatusLine();
    }
}

// The three credit labels share the same box.
void TQM47f1::laOrvaneTxtClick(tk::TObject* /*Sender*/) {
    application().messageBox(tk::BoxKind::plain, kNotImplemented);
}

void TQM47f1::laBeliskTxtClick(tk::TObject* /*Sender*/) {
    application().messageBox(tk::BoxKind::plain, kNotImplemented);
}

void TQM47f1::laIOContTxtClick(tk::TObject* /*Sender*/) {
    application().messageBox(tk::BoxKind::plain, kNotImplemented);
}
