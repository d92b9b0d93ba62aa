/*
 * Builds the main window and drives a card search or update from it. FormCreate takes the
 * arguments and loads the firmware, and the first show fills the port list. Clicks call the
 * engine, and SetState turns step numbers into button states, timers and a queued message, which
 * OnIdle shows later. The grid stores only card addresses as text; a cell fetches its card from
 * the engine when it is drawn. FormCreate has to succeed before the window is shown, because the
 * title uses the header it reads.
 */
#include "app/form1.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <cmath>

#include "app/command_line.h"
#include "app/data_module.h"
#include "tools/files.h"
#include "engine/card_texts.h"
#include "engine/steps.h"
#include "firmware/builtin_image.h"

// The window's pictures live in a resource file of this static library.
static void InitAppResources() { Q_INIT_RESOURCE(app); }

namespace velt {

namespace {

const char* const kSearchHint =
    "If the base card has not been detected\r"
    "disconnect the expansion cards for updating time.\r"
    " If an expansion card has not been detected\r"
    " disconnect all other expansion cards from base card.\r"
    "All operation may only be made with power supply disconnected!";

QString Family(std::initializer_list<const char*> wanted) {
  const QStringList have = QFontDatabase::families();
  for (const char* f : wanted)
    if (have.contains(f)) return f;
  return QApplication::font().family();
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Rounds halves to the even neighbour.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

QFont UiFont(int Points, bool Bold) {
  QFont f(Family({"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans", "Liberation Sans"}));
  f.setPointSize(Points);
  f.setBold(Bold);
  return f;
}

QFont ArialFont(int Pixels, bool Bold) {
  QFont f(Family({"Arial", "Liberation Sans", "DejaVu Sans"}));
  f.setPixelSize(Pixels);
  f.setBold(Bold);
  return f;
}

TForm1::TForm1(Dialogs& Boxes, QWidget* Parent) : QWidget(Parent), boxes_(Boxes) {
  // Has to come before the first ":/" path is used, or the icon and the card picture would not be
  // found. The wrapper stands outside the namespace because Q_INIT_RESOURCE cannot be used inside
  // one.
  InitAppResources();
  setObjectName("Form1");
  setFont(UiFont(8));
  setFixedSize(403, 533);
  setWindowIcon(QIcon(":/icon.png"));

  Panel5 = new QFrame(this);
  Panel5->setObjectName("Panel5");
  Panel5->setGeometry(0, 0, 403, 73);
  Panel5->setFrameShape(QFrame::Panel);
  Panel5->setFrameShadow(QFrame::Raised);
  auto button = [](QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    return b;
  };
  ButSzukaj = button(Panel5, "ButSzukaj", 3, 3, 75, 25);
  ButProg = button(Panel5, "ButProg", 80, 3, 75, 25);
  ButStop = button(Panel5, "ButStop", 157, 3, 75, 25);
  Label2 = new QLabel(Panel5);
  Label2->setObjectName("Label2");
  Label2->setGeometry(8, 32, 200, 14);
  ComboBox1 = new QComboBox(Panel5);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setGeometry(8, 48, 240, 21);
  SpeedButton1 = new QToolButton(Panel5);
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setIcon(QIcon(":/icon.png"));
  SpeedButton1->setGeometry(361, 2, 24, 24);
  Button4 = button(Panel5, "Button4", 385, 14, 12, 12);
  Button4->setText("...");

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(0, 73, 403, 199);
  Panel1->setFont(UiFont(8, true));
  GridVelt = new TStringGrid(17, {25, 25, 95, 231}, Panel1);
  GridVelt->setObjectName("GridVelt");
  GridVelt->setGeometry(0, 0, 403, 199);
  GridVelt->setFont(UiFont(8));
  GridVelt->DrawCell = [this](int c, int r, const QRect& rect, QPainter& p) { GridVeltDrawCell(c, r, rect, p); };
  GridVelt->MouseDown = [this](Qt::MouseButton b, int x, int y) { GridVeltMouseDown(b, x, y); };
  // Measures with the grid's font and width, so it has to follow setFont and setGeometry above.
  SizeColumns();
  Panel2 = new QFrame(Panel1);
  Panel2->setObjectName("Panel2");
  Panel2->setGeometry(72, 56, 265, 41);
  Panel2->setFrameShape(QFrame::Panel);
  Panel2->setFrameShadow(QFrame::Raised);
  Panel2->setAutoFillBackground(true);
  Panel3 = new QLabel(Panel2);
  Panel3->setObjectName("Panel3");
  Panel3->setGeometry(1, 1, 263, 17);
  Panel3->setAlignment(Qt::AlignCenter);
  ProgressBar1 = new QProgressBar(Panel2);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(1, 28, 263, 12);
  ProgressBar1->setRange(0, 30);
  ProgressBar1->setTextVisible(false);
  Panel2->hide();

  Panel4 = new QFrame(this);
  Panel4->setObjectName("Panel4");
  Panel4->setGeometry(0, 272, 403, 41);
  Panel4->setFrameShape(QFrame::Panel);
  Panel4->setFrameShadow(QFrame::Raised);
  SpinEdit1 = new QSpinBox(Panel4);
  SpinEdit1->setObjectName("SpinEdit1");
  SpinEdit1->setGeometry(4, 14, 53, 22);
  SpinEdit1->setRange(0, 15);
  ButDodaj = button(Panel4, "ButDodaj", 60, 12, 75, 25);

  Image3 = new QLabel(this);
  Image3->setObjectName("Image3");
  Image3->setAlignment(Qt::AlignCenter);
  Image3->setStyleSheet("background: black;");
  picture_ = QPixmap(":/card.jpg");
  Label1 = new QLabel("VELT 1 PE", this);
  Label1->setObjectName("Label1");
  Label1->setFont(ArialFont(16, true));
  Label1->setStyleSheet("color: rgb(235, 206, 46); background: transparent;");
  Label1->move(8, 320);
  Label1->adjustSize();

  StatusBar1 = new QFrame(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setFrameShape(QFrame::StyledPanel);
  StatusPanel0 = new QLabel(StatusBar1);
  StatusPanel0->setGeometry(0, 0, 70, 19);
  StatusPanel0->setFrameShape(QFrame::Panel);
  StatusPanel0->setFrameShadow(QFrame::Sunken);
  StatusPanel1 = new QLabel(StatusBar1);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setGeometry(72, 0, 200, 19);
  StatusPanel1->setFrameShape(QFrame::Panel);
  StatusPanel1->setFrameShadow(QFrame::Sunken);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setInterval(1000);
  Timer2->start();

  connect(ButSzukaj, &QPushButton::clicked, this, [this] { ButSzukajClick(); });
  connect(ButProg, &QPushButton::clicked, this, [this] { ButProgClick(); });
  connect(ButStop, &QPushButton::clicked, this, [this] { ButStopClick(); });
  connect(ButDodaj, &QPushButton::clicked, this, [this] { ButDodajClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
  // Selecting an entry tries the port at once. Code that fills or resets the box therefore blocks
  // its signals; FormShow leaves them on to have the preselected port tried.
  connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { ComboBox1Change(); });
  resizeEvent(nullptr);
}

TForm1::~TForm1() = default;

void TForm1::resizeEvent(QResizeEvent*) {
  // The picture fills what is left between the panels and the 19 pixel status bar: at the fixed
  // height of 533, bottom is 514 and the picture is 201 high.
  const int top = 313, bottom = height() - 19;
  Image3->setGeometry(0, top, width(), bottom - top);
  if (!picture_.isNull())
    Image3->setPixmap(picture_.scaled(Image3->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  StatusBar1->setGeometry(0, bottom, width(), 19);
  Label1->raise();
}

// The pointers are tested before use, so the window also runs with any of them null: with no Data,
// for example, Search still changes the state but starts nothing.
void TForm1::Attach(TForm2* Log, TDataModule* Data, TFAbout* About) {
  log_ = Log;
  data_ = Data;
  about_ = About;
}

// Returns false when P= named something that is not a file, or when the image did not load. The
// port name and the header are stored for FormShow; no button is touched yet.
bool TForm1::FormCreate(const std::vector<std::string>& Args) {
  PendingMessage.clear();
  MessageOnScreen.clear();
  FirmwareFile.clear();
  Firmware = std::make_unique<TFirmWare>(*this, BuiltInImage());
  const CommandLine cl = ParseCommandLine(Args);
  FirmwareFile = cl.FirmwareFile;
  PreselectPort = cl.PortName;
  if (!cl.NotAFile.empty()) {
    const bool exists = PathExists(cl.NotAFile);
    boxes_.Message(this, QString(exists ? "Selected file is not valid\r%1" : "Selected file not found\r%1")
                             .arg(QString::fromStdString(cl.NotAFile)));
    return false;
  }
  try {
    if (!Firmware->LoadImage(FirmwareFile)) return false;
  } catch (const std::exception& e) {
    boxes_.Message(this, QString::fromStdString(e.what()));
    return false;
  }
  Firmware->GetHeader(Header);
  ProcState = kStateReset;
  // The deferred message is shown whenever the event loop has nothing to do.
  if (auto* d = QAbstractEventDispatcher::instance(QThread::currentThread())) {
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnIdle(); });
    idleInstalled_ = true;
  }
  return true;
}

// Runs each time the event loop is about to wait, and from SetState. idleScheduled_ allows one
// waiting timer at a time, and messageOpen_ holds back further boxes, since the loop can go on
// running while one is open.
void TForm1::OnIdle() {
  if (PendingMessage.isEmpty() || idleScheduled_ || messageOpen_) return;
  idleScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    idleScheduled_ = false;
    ShowPendingMessage();
  });
}

// Moves the text out of PendingMessage before opening the box, so OnIdle does not find it again.
// Whatever is queued while the box is open is dropped by the final clear.
void TForm1::ShowPendingMessage() {
  if (PendingMessage.isEmpty() || messageOpen_) return;
  MessageOnScreen = PendingMessage;
  PendingMessage.clear();
  QThread::msleep(100);
  messageOpen_ = true;
  boxes_.Message(this, MessageOnScreen);
  messageOpen_ = false;
  MessageOnScreen.clear();
  PendingMessage.clear();
}

void TForm1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Qt also sends this event when a hidden window is shown again; running FormShow then would drop
  // the selected port and rebuild the list.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TForm1::FormShow() {
  SetCaptions();
  SetState(kStateReady);
  if (!PreselectPort.empty()) {
    // The port named on the command line, as if the operator had picked it.
    const QString path = QString::fromStdString(PortDevicePath(PreselectPort));
    int index = ComboBox1->findData(path);
    // A port the lister did not report is added, so it can still be used: on Linux COM1 is looked
    // up as /dev/ttyS0 and appended if absent. The new text runs ComboBox1Change, which stores and
    // tries the port.
    if (index < 0) {
      ComboBox1->addItem(path, path);
      index = ComboBox1->count() - 1;
    }
    ComboBox1->setCurrentIndex(index);
  }
}

// Index -1 means no entry is chosen. With the signals blocked ComboBox1Change does not run, so
// PortName stays as it was; callers that want it empty clear it themselves.
void TForm1::SetComboText(const QString& Text) {
  const QSignalBlocker block(ComboBox1);
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(Text);
}

void TForm1::SetCaptions() {
  SetState(kStateReset);
  setWindowTitle("VELT-1 PE/RE FLASH program v." + QString::fromStdString(Header.Version));
  Panel3->setText("Search ...");
  ButDodaj->setText("Add");
  ButSzukaj->setText("Search");
  ButProg->setText("Update");
  ButStop->setText("Abort");
  Label2->setText("Select COM port");
  SetComboText("---");
  // The application title is that of the message boxes (kApplicationTitle).
}

void TForm1::SyncDependents() {
  // The Search button is the one switch for port choice and adding cards: while a search or update
  // has it disabled, these are disabled too.
  const bool on = ButSzukaj->isEnabled();
  ComboBox1->setEnabled(on);
  SpinEdit1->setEnabled(on);
  ButDodaj->setEnabled(on);
  GridVelt->RepaintNow();
}

void TForm1::SetState(uint8_t N) {
  if (N == 0) N = kStateReset;
  if (N >= kStepUpdateEnd) N = kStepUpdateEnd;
  ProcState = N;
  struct Sync {
    TForm1* f;
    // Runs on leaving SetState, whichever branch was taken, so the dependents follow the final
    // state of ButSzukaj and OnIdle sees a message the branch has queued.
    ~Sync() {
      f->SyncDependents();
      // A message queued here is shown once the events now waiting have run.
      if (f->idleInstalled_) f->OnIdle();
    }
  } sync{this};
  if (N == kStateStopped) {
    Timer1->stop();
    ButSzukaj->setEnabled(true);
    ButProg->setEnabled(ListFoundCards());
    ButStop->setEnabled(false);
  } else if (N == kStepFailed) {
    // The port is closed and the clock stopped, but the buttons stay as they are: a failed card
    // does not by itself end the update, which finishes with kStepUpdateEnd or Abort.
    if (data_) data_->Comm.Close();
    QThread::msleep(500);
    Timer1->stop();
  } else if (N == kStateReset) {
    PortName.clear();
    ButStop->setEnabled(false);
    ButSzukaj->setEnabled(true);
    ButProg->setEnabled(false);
  } else if (N == kStateReady) {
    Timer1->stop();
    FillPortList();
    StatusPanel1->clear();
  } else if (IsSearching(N)) {
    ButSzukaj->setEnabled(false);
    ButProg->setEnabled(false);  // the search clears the card table
    ButStop->setEnabled(true);
  } else if (N == kStepSearchEnd) {
    ButSzukaj->setEnabled(true);
    ButStop->setEnabled(false);
    const bool found = ListFoundCards();
    Panel2->hide();
    QString prefix;
    if (!found) {
      // The nested call replaces ProcState, so the window no longer counts as being at
      // kStepSearchEnd. PendingMessage is filled after it, and the outer Sync passes the combined
      // text to OnIdle.
      SetState(kStateNothingFound);
      prefix = "VELT-1 PE/RE card not found\r";
    } else {
      ButProg->setEnabled(true);
    }
    PendingMessage = prefix + kSearchHint;
  } else if (N == kModeUpdate) {
    ButSzukaj->setEnabled(false);
    ButProg->setEnabled(false);
    ButStop->setEnabled(true);
  } else if (InRange(N, 20, kStepClearing)) {  // only 22 is reported
    StartElapsedTimer();
  } else if (N == kStepEvents) {
    Timer1->stop();
  } else if (N == kStepUpdateEnd) {
    if (data_) data_->Comm.Close();
    QThread::msleep(500);
    Timer1->stop();
    ButSzukaj->setEnabled(true);
    ButProg->setEnabled(true);
    ButStop->setEnabled(false);
    PendingMessage = QString::fromStdString(data_ ? data_->Engine.EndMessage() : EndMessage(TCards{}));
  }
}

void TForm1::FillPortList() {
  PortName.clear();
  // The clear and the added entries would otherwise run ComboBox1Change and open ports. An entry
  // shows path and description, while its data holds the bare path, which is what ComboBox1Change
  // and FormShow use.
  const QSignalBlocker block(ComboBox1);
  ComboBox1->clear();
  for (const PortInfo& p : PortLister()) {
    const QString path = QString::fromStdString(p.Path);
    ComboBox1->addItem(p.Description.empty() ? path : path + "  " + QString::fromStdString(p.Description), path);
  }
  SetComboText("---");
}

void TForm1::StartElapsedTimer() {
  // A running timer keeps its StartTime, so a step that is reported again does not restart the
  // elapsed time.
  if (Timer1->isActive()) return;
  StartTime = QDateTime::currentDateTime();
  Timer1->start();
}

void TForm1::ComboBox1Change() {
  LogLine("---1");
  PortOk = true;
  LogLine("---2");
  const int index = ComboBox1->currentIndex();
  // Typing also fires the signal, and the index may still name the last entry chosen, so the text
  // is compared as well. Typed text leaves PortName unchanged.
  if (index < 0 || ComboBox1->currentText() != ComboBox1->itemText(index)) return;  // typed text
  PortName = ComboBox1->itemData(index).toString();
  LogLine("---3");
  if (!data_) return;
  data_->Comm.DeviceName = PortName.toStdString();
  LogLine("---4");
  LogLine("Selected COM " + PortName.toStdString());
  LogLine("---5");
  if (data_->Comm.Open()) {
    LogLine("---7");
    data_->Comm.Close();
    QThread::msleep(500);
    LogLine("---8");
    LogLine("Opened COM " + PortName.toStdString());
    LogLine("---9");
  } else {
    LogLine("---6");
    LogLine("! Bad open COM " + PortName.toStdString());
    LogLine(data_->Comm.LastOpenError());
    PortOk = false;
  }
}

void TForm1::ButSzukajClick() {
  if (PortName.isEmpty()) {
    boxes_.Message(this, "    COM port not selected!   ");
    return;
  }
  if (!PortOk) {
    boxes_.Message(this, QString("    Error opening port %1!    ").arg(PortName));
    return;
  }
  boxes_.Message(this, "Before updating\rdisconnect telephone line and Ethernet network from VELT cards!");
  SetState(kModeSearch);
  if (data_) data_->Engine.StartSearch();
}

void TForm1::ButProgClick() {
  if (ProcessRunning()) return;  // the button is off then
  if (PortName.isEmpty()) {
    boxes_.Message(this, "    COM port not selected!   ");
    return;
  }
  SetState(kModeUpdate);
  if (!data_) return;
  data_->Engine.StartUpdate();
}

// Shared by the Abort button and a No to the events question. The engine is aborted first, then
// kStateStopped lists the cards, clears their statuses and enables Update if one of them is of
// Kind 1.
void TForm1::StopPath() {
  Panel2->hide();
  if (data_)
    data_->Engine.Abort();
  else
    QThread::msleep(500);
  SetState(kStateStopped);
}

void TForm1::ButStopClick() {
  // Read once, so the choice rests on the state at the click. An idle window is reset and its
  // ports listed again, a search stops at once, and an update stops only after a Yes.
  const int s = ProcState;
  if (s == kStateStopped || InRange(s, kStateReady, kStateLastIdle) || s == kStepUpdateEnd) {
    SetCaptions();
    SetState(kStateReady);
  } else if (IsSearching(s) || s == kStepSearchEnd) {
    StopPath();
  } else if (IsUpdating(s)) {
    if (boxes_.Question(this, "Terminate updating?\rTermintation of updating will make the device unusable!"))
      StopPath();
  }
}

void TForm1::SpeedButton1Click() {
  if (about_) about_->show();
}

void TForm1::Button4Click() {
  if (log_) {
    log_->show();
    log_->raise();
  }
}

void TForm1::Timer1Timer() {
  const qint64 secs = StartTime.secsTo(QDateTime::currentDateTime());
  // QTime holds one day, so the count starts over after 24 hours: 90061 seconds leave 3661 and
  // show 01:01:01.
  StatusPanel1->setText(QTime(0, 0).addSecs(static_cast<int>(secs % 86400)).toString("hh:mm:ss"));
}

void TForm1::Timer2Timer() {
  // Stopped while the handler works and started at its end, so the next tick comes a full second
  // after this one is done.
  Timer2->stop();
  // 9 is never shown: the search shows 8, then 10 and 11.
  if (IsSearching(ProcState) && ProcState != kStepSearchPass1) {
    // A hidden panel marks the first tick of a search: the bar and the engine's count start from
    // 0. Later ticks only copy the count, capped at the bar's maximum of 30.
    if (Panel2->isHidden()) {
      ProgressBar1->setValue(0);
      Panel2->show();
      if (data_) data_->Engine.ResetSearchProgress();
    }
    ProgressBar1->setValue(data_ ? std::min(30, static_cast<int>(data_->Engine.GetSearchProgress())) : 0);
  } else if (ProcState == kStepSearchEnd) {
    Panel2->hide();
  }
  Timer2->start();
}

// Until the update reports its end, the window counts 32 to 36 (the card just
// written, its events and the quiet wait before the next) and 2 (a failed
// card) as the update running.
bool TForm1::ProcessRunning() const { return IsSearching(ProcState) || IsUpdating(ProcState); }

void TForm1::closeEvent(QCloseEvent* e) {
  // A running search or update keeps the window open; it has to be aborted or finish first.
  // Otherwise closing ends the whole program, even with the log window still open.
  if (ProcessRunning()) {
    e->ignore();
    return;
  }
  e->accept();
  QApplication::quit();
}

// ---- card table ----

int TForm1::CentredX(const QRect& Rect, const QString& Text, const QFontMetrics& Metrics) {
  return Rect.left() + (Rect.width() - Metrics.horizontalAdvance(Text)) / 2;
}

void TForm1::SetGlyphFont(QFont& Font) {
  const QString wingdings = QFontDatabase::families().contains("Wingdings") ? "Wingdings" : "";
  Font = QFont(wingdings.isEmpty() ? Family({"DejaVu Sans"}) : wingdings);
  Font.setPointSize(14);
}

int TForm1::BoxGlyph(bool Selected) { return Selected ? 254 : 168; }

namespace {
// The tick box as a character of the installed glyph font.
QString GlyphText(int Glyph, const QFont& Font) {
  // The codes 254 and 168 draw boxes only in Wingdings; in another font they become the Unicode
  // ballot boxes, U+2611 ticked and U+2610 empty.
  if (Font.family() == "Wingdings") return QString(QChar(Glyph));
  return QString(QChar(Glyph == 254 ? 0x2611 : 0x2610));
}
const char* const kHeaders[] = {"-", "Addr", "Version", "State"};
}  // namespace

// The columns are at least as wide as the window was laid out for, and wide
// enough for every text they show in the fonts this machine has (the window's
// fonts fall back to wider ones where MS Sans Serif is missing). The state
// column gives up what the others need beyond their widths, down to its own
// widest text, so the table stays inside the grid.
void TForm1::SizeColumns() {
  const QFontMetrics text(GridVelt->font());
  QFont glyphFont = GridVelt->font();
  SetGlyphFont(glyphFont);
  const QFontMetrics glyph(glyphFont);
  // Room for a text drawn 2 pixels in (or centred with 2 spare on each side).
  auto room = [](const QFontMetrics& m, const QStringList& texts) {
    int w = 0;
    // Some letters reach further right than their advance width, so the larger of the two counts.
    for (const QString& t : texts) w = std::max({w, m.horizontalAdvance(t), m.boundingRect(t).right() + 1});
    return w + 4;
  };
  QStringList versions = {"Manual ", "--- "};
  // Digits may differ in width, so each is tried in every place, as in "v 8.88 88-88-8888".
  for (char d = '0'; d <= '9'; ++d) versions << QString("v %1.%1%1 %1%1-%1%1-%1%1%1%1").arg(QChar(d));
  QStringList states;
  TCard c;
  c.VersionText = "---";
  // The status texts are measured alone and behind "Error! ", because a failed card shows that
  // prefix before its last text.
  for (int s = 0; s <= kStepUpdateEnd; ++s) {
    c.Status = static_cast<uint8_t>(s);
    const QString t = QString::fromStdString(StateText(c));
    states << t << "Error! " + t;
  }
  for (int pct : {100, 88}) {
    const QString t = QString::fromStdString(ProgressText(pct, 100));
    states << t << "Error! " + t;
  }
  const int want[4] = {
      std::max(room(text, {kHeaders[0]}),
               room(glyph, {GlyphText(BoxGlyph(true), glyphFont), GlyphText(BoxGlyph(false), glyphFont)})),
      room(text, {kHeaders[1], "88"}),
      room(text, QStringList{kHeaders[2]} + versions),
      room(text, QStringList{kHeaders[3]} + states),
  };
  int used = 0;
  for (int col = 0; col < 3; ++col) {
    // These three columns only grow. With the starting widths of 25, 25 and 95, used comes to 148,
    // a line pixel after each included.
    GridVelt->SetColWidth(col, std::max(GridVelt->ColWidth(col), want[col]));
    used += GridVelt->ColWidth(col) + 1;  // and the line after it
  }
  GridVelt->ensurePolished();
  const int scrollBar = GridVelt->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, GridVelt->verticalScrollBar());
  const int viewport = GridVelt->width() - 2 * GridVelt->frameWidth() - scrollBar;
  // Takes what is left, at most its present width and at least its widest text. With a viewport of
  // 385 and used at 173, an initial 231 shrinks to 211, unless want[3] is larger.
  GridVelt->SetColWidth(3, std::max(want[3], std::min(GridVelt->ColWidth(3), viewport - used - 1)));
}

void TForm1::GridVeltDrawCell(int Col, int Row, const QRect& Rect, QPainter& Canvas) {
  if (Row == 0) {
    Canvas.setPen(Qt::black);
    const QString t = kHeaders[Col];
    Canvas.drawText(QPoint(CentredX(Rect, t, Canvas.fontMetrics()), Rect.top() + 2 + Canvas.fontMetrics().ascent()), t);
    return;
  }
  bool ok = false;
  int addr = GridVelt->Hidden(Row).toInt(&ok);
  if (!ok) addr = -1;
  Canvas.fillRect(Rect, Qt::white);
  if (addr < 0 || addr > 15 || !data_) return;
  const TCard card = data_->Engine.Cards().Card(addr);
  if (!card.Present) return;
  QColor colour = card.Kind == 2 ? QColor(128, 128, 128) : QColor(0, 0, 0);
  int left = Rect.left() + 2, top = Rect.top() + 2;
  QString text;
  QFont font = Canvas.font();
  std::string statusText;
  bool writeStatusText = false;
  switch (Col) {
    case 0:
      top = Rect.top();
      SetGlyphFont(font);
      Canvas.setFont(font);
      text = GlyphText(BoxGlyph(card.Selected), font);
      break;
    case 1:
      text = QString::number(addr);
      break;
    case 2:
      text = QString::fromLatin1((card.VersionText + " " + card.AppDate).c_str()).left(21);
      break;
    case 3: {
      colour = QColor(0, 0, 255);
      const size_t total = Records.size();
      // StatusText still holds what the cell showed before the failure, because a failed status is
      // not written back below. So the last text stays readable and "Error! " is not added twice.
      if (card.Status == kStepFailed) {
        colour = QColor(255, 0, 0);
        text = QString::fromStdString("Error! " + card.StatusText);
      } else if (IsProgramming(card.Status) && card.LinesDone <= 0) {
        text = "Firmware updating";
        break;  // drawn at the left; StatusText unchanged
      } else if (IsProgramming(card.Status) && total > 0) {
        const QRect inner = Rect.adjusted(2, 2, -2, -2);
        QRect bar = inner;
        // QRect's right edge is inclusive, hence the - 1: with 50 of 400 lines done and an inner
        // width of 200, the bar is 25 pixels wide. The branch needs total above 0, which also
        // keeps this division valid.
        bar.setRight(inner.left() + RoundEven(static_cast<double>(card.LinesDone) / total * inner.width()) - 1);
        Canvas.fillRect(bar, QColor(0, 255, 0));
        Canvas.setPen(QColor(0, 0, 255));
        Canvas.drawRect(inner.adjusted(0, 0, -1, -1));
        text = QString::fromStdString(ProgressText(card.LinesDone, total));
      } else {
        text = QString::fromStdString(StateText(card));
      }
      if (card.Status != kStepFailed) {
        statusText = text.toStdString().substr(0, 255);
        writeStatusText = true;
      }
      left = CentredX(Rect, text, QFontMetrics(Canvas.font()));
      break;
    }
    default:
      break;
  }
  if (writeStatusText) {
    data_->Engine.Cards().SetStatusText(addr, statusText);
  }
  if (!text.isEmpty()) {
    Canvas.setPen(colour);
    Canvas.drawText(QPoint(left, top + QFontMetrics(Canvas.font()).ascent()), text);
  }
}

void TForm1::GridVeltMouseDown(Qt::MouseButton, int X, int Y) {
  const int s = ProcState;
  const bool between = s == kStateStopped || InRange(s, kStateReady, kStateLastIdle) || s == kStepSearchEnd ||
                       s == kStepUpdateEnd;
  // Ticks can be changed while nothing runs and in kModeSearch, but not once an update is under
  // way.
  if (!(between || s == kModeSearch) || !data_) return;
  int col, row;
  if (!GridVelt->MouseToCell(X, Y, col, row) || row == 0) return;
  bool ok = false;
  const int addr = GridVelt->Hidden(row).toInt(&ok);
  if (!ok || addr < 0 || addr > 15 || col != 0) return;
  if (!data_->Engine.Cards().ToggleTick(addr)) return;
  GridVelt->RepaintNow();
}

void TForm1::ButDodajClick() {
  if (ProcessRunning()) return;  // the button is off then
  const int addr = SpinEdit1->value();
  if (addr < 0 || addr > 15 || !data_) return;
  if (!data_->Engine.Cards().AddByHand(addr)) return;
  // Row 0 is the header; the address goes into the first empty row, so cards added by hand follow
  // those found, whatever their address.
  for (int row = 1; row <= 16; ++row) {
    if (GridVelt->Hidden(row).isEmpty()) {
      GridVelt->Hidden(row) = QString::number(addr);
      ButProg->setEnabled(true);
      break;
    }
  }
  GridVelt->RepaintNow();
}

bool TForm1::ListFoundCards() {
  // The rows are cleared first, so that a card never shows twice.
  for (int row = 1; row <= 16; ++row) GridVelt->Hidden(row).clear();
  if (!data_) return false;
  bool result = false;
  int row = 0;
  data_->Engine.Cards().ClearStatuses();
  const TCards cards = data_->Engine.Cards().Snapshot();
  for (int a = 0; a < kCardCount; ++a) {
    const TCard& c = cards[static_cast<size_t>(a)];
    if (c.Present) {
      // Rows fill from the top in address order: cards 2 and 5 go to rows 1 and 2. Kind 2 cards
      // are listed too, but only a Kind 1 card makes the result true.
      GridVelt->Hidden(++row) = QString::number(a);
      if (c.Kind == 1) result = true;
    }
  }
  return result;
}

// ---- engine host ----

void TForm1::LogLine(const std::string& Line) {
  if (log_) log_->LogLine(Line);
}

// The caller gets its answer before the window reacts: StopPath calls Abort, and the zero timer
// delays that until control is back in the event loop.
bool TForm1::AskEventsQuestion() {
  const bool yes = boxes_.Question(this, kEventsQuestion);
  if (!yes) {
    // The engine ends the process as Abort does; the window shows it so.
    QTimer::singleShot(0, this, [this] { StopPath(); });
  }
  return yes;
}

void TForm1::ShowMessage(const std::string& Text) { boxes_.Message(this, QString::fromStdString(Text)); }

}  // namespace velt
