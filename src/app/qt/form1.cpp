#include "app/qt/form1.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QDate>
#include <QLocale>
#include <QThread>

#include "app/model/command_line.h"
#include "app/model/about_lines.h"
#include "app/qt/port_combo_box.h"
#include "app/model/data_module.h"
#include "app/model/window_texts.h"
#include "app/qt/ui_fonts.h"
#include "firmware/builtin_image.h"
#include "serial/adapter_latency.h"
#include "tools/files.h"

// The window's pictures live in a resource file of this static library.
static void InitAppResources() { Q_INIT_RESOURCE(app); }

namespace velt {

namespace {
QString Q(const std::string& Text) { return QString::fromStdString(Text); }
}  // namespace

TForm1::TForm1(Dialogs& Boxes, QWidget* Parent) : QWidget(Parent), boxes_(Boxes) {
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
  auto* ports = new PortComboBox(Panel5);
  ports->BeforePopup = [this] { RefreshPortList(); };
  ComboBox1 = ports;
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
  Button4->setText(QString::fromStdString(Captions().LogButton));

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(0, 73, 403, 199);
  Panel1->setFont(UiFont(8, true));
  CardGrid = std::make_unique<CardGridView>(model_, Panel1);
  GridVelt = CardGrid->Grid();
  GridVelt->setGeometry(0, 0, 403, 199);
  CardGrid->SizeColumns();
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
  ProgressBar1->setRange(0, WindowModel::kSearchBarMax);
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
  Label1 = new QLabel(QString::fromStdString(Captions().PictureLabel), this);
  Label1->setObjectName("Label1");
  Label1->setFont(ArialFont(16, true));
  Label1->setStyleSheet(QString("color: rgb(%1, %2, %3); background: transparent;")
                            .arg(kLabelYellow.R)
                            .arg(kLabelYellow.G)
                            .arg(kLabelYellow.B));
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
  StatusPanel2 = new ElidedLabel(StatusBar1);
  StatusPanel2->setObjectName("StatusPanel2");
  StatusPanel2->setFrameShape(QFrame::Panel);
  StatusPanel2->setFrameShadow(QFrame::Sunken);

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
  connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { ComboBox1Change(); });
  connect(ComboBox1->lineEdit(), &QLineEdit::returnPressed, this, [this] { TypedPortEntered(); });
  resizeEvent(nullptr);
}

TForm1::~TForm1() = default;

void TForm1::resizeEvent(QResizeEvent*) {
  const int top = 313, bottom = height() - 19;
  Image3->setGeometry(0, top, width(), bottom - top);
  if (!picture_.isNull())
    Image3->setPixmap(picture_.scaled(Image3->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  StatusBar1->setGeometry(0, bottom, width(), 19);
  StatusPanel2->setGeometry(274, 0, width() - 274, 19);
  Label1->raise();
}

void TForm1::Attach(TForm2* Log, TDataModule* Data, TFAbout* About) {
  log_ = Log;
  data_ = Data;
  about_ = About;
  cards_ = Data ? &Data->Engine.Cards() : nullptr;
  CardGrid->SetCards(cards_);
}

bool TForm1::FormCreate(const std::vector<std::string>& Args) {
  model_.DropPendingMessage();
  MessageOnScreen.clear();
  FirmwareFile.clear();
  Firmware = std::make_unique<TFirmWare>(*this, BuiltInImage());
  const CommandLine cl = ParseCommandLine(Args);
  FirmwareFile = cl.FirmwareFile;
  PreselectPort = cl.PortName;
  if (!cl.NotAFile.empty()) {
    boxes_.Message(this, Q(UnusableFileMessage(cl.NotAFile, PathExists(cl.NotAFile))));
    return false;
  }
  try {
    if (!Firmware->LoadImage(FirmwareFile)) return false;
  } catch (const std::exception& e) {
    boxes_.Message(this, Q(e.what()));
    return false;
  }
  Firmware->GetHeader(Header);
  ShowImagePanel();
  model_.AssignState(kStateReset);
  // The deferred message is shown whenever the event loop has nothing to do.
  if (auto* d = QAbstractEventDispatcher::instance(QThread::currentThread())) {
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnIdle(); });
    idleInstalled_ = true;
  }
  return true;
}

void TForm1::OnIdle() {
  if (model_.PendingMessage().empty() || idleScheduled_ || messageOpen_) return;
  idleScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    idleScheduled_ = false;
    ShowPendingMessage();
  });
}

void TForm1::ShowPendingMessage() {
  if (model_.PendingMessage().empty() || messageOpen_) return;
  MessageOnScreen = Q(model_.TakePendingMessage());
  QThread::msleep(100);
  messageOpen_ = true;
  boxes_.Message(this, MessageOnScreen);
  messageOpen_ = false;
  MessageOnScreen.clear();
  model_.DropPendingMessage();
}

void TForm1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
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
    const QString path = Q(PortDevicePath(PreselectPort));
    int index = ComboBox1->findData(path);
    if (index < 0) {
      ComboBox1->addItem(path, path);
      index = ComboBox1->count() - 1;
    }
    ComboBox1->setCurrentIndex(index);
    // Tried as a picked port is; one that did not open is said at once, not
    // only when Search is pressed.
    if (data_ && model_.PortName() == path.toStdString() && !model_.PortOk())
      model_.CommandLinePortFailed(data_->Comm.LastOpenError());
  }
}

void TForm1::SetComboText(const QString& Text) {
  const QSignalBlocker block(ComboBox1);
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(Text);
}

void TForm1::SetCaptions() {
  SetState(kStateReset);
  const Captions c = WindowCaptions(Header.Version);
  setWindowTitle(Q(c.Title));
  Panel3->setText(Q(c.SearchPanel));
  ButDodaj->setText(Q(c.Add));
  ButSzukaj->setText(Q(c.Search));
  ButProg->setText(Q(c.Update));
  ButStop->setText(Q(c.Abort));
  Label2->setText(Q(c.PortLabel));
  SetComboText(Q(c.PortText));
  // The application title is that of the message boxes (kApplicationTitle).
}

// The buttons as the model has them; the port box, the address and Add
// follow Search.
void TForm1::ShowEnabled() {
  const Controls& c = model_.Enabled();
  ButSzukaj->setEnabled(c.Search);
  ButProg->setEnabled(c.Update);
  ButStop->setEnabled(c.Abort);
  ComboBox1->setEnabled(c.Search);
  SpinEdit1->setEnabled(c.Search);
  ButDodaj->setEnabled(c.Search);
}

void TForm1::SetState(uint8_t N) {
  if (data_) model_.ProcessEndedBy(data_->Engine.AdapterDisconnected(), data_->Engine.DisconnectedCard());
  Apply(model_.SetState(N, Snapshot()));
}

void TForm1::Apply(const StateActions& A) {
  struct Sync {
    TForm1* f;
    ~Sync() {
      // Also when an action fails: the controls follow, the table is redrawn.
      f->ShowEnabled();
      f->CardGrid->RepaintSoon();
      // A message queued here is shown once the events now waiting have run.
      if (f->idleInstalled_) f->OnIdle();
    }
  } sync{this};
  if (A.ClosePort) {
    if (data_) data_->Comm.Close();
    QThread::msleep(500);
  }
  if (A.ClearStatuses && cards_) cards_->ClearStatuses();
  if (A.Timer1 == ElapsedTimer::Stop) Timer1->stop();
  if (A.Timer1 == ElapsedTimer::Start) StartElapsedTimer();
  if (A.FillPortList) FillPortList();
  if (A.ClearElapsedText) StatusPanel1->clear();
  if (A.HideSearchPanel) Panel2->hide();
}

void TForm1::AddPorts() {
  for (const PortInfo& p : PortLister()) {
    const QString path = Q(p.Path);
    ComboBox1->addItem(p.Description.empty() ? path : path + "  " + Q(p.Description), path);
  }
}

void TForm1::FillPortList() {
  const QSignalBlocker block(ComboBox1);
  ComboBox1->clear();
  AddPorts();
  SetComboText(kNoPortText);
}

void TForm1::RefreshPortList() {
  const QSignalBlocker block(ComboBox1);
  const QString text = ComboBox1->currentText();
  const int index = ComboBox1->currentIndex();
  const QString picked = index >= 0 && text == ComboBox1->itemText(index) ? ComboBox1->itemData(index).toString() : "";
  ComboBox1->clear();
  AddPorts();
  const int again = picked.isEmpty() ? -1 : ComboBox1->findData(picked);
  ComboBox1->setCurrentIndex(again);
  if (again < 0) ComboBox1->setEditText(text);
}

void TForm1::ShowImagePanel() {
  const CivilDate d = DateTimeToCivil(UnixToDateTime(BuildSeconds(Header)));
  const QString date = QLocale::system().toString(QDate(d.Year, static_cast<int>(d.Month), static_cast<int>(d.Day)),
                                                  QLocale::ShortFormat);
  StatusPanel2->setText(Q(ImageStatusText(Header.Version, date.toStdString(), Header.Source != 0, Header.FileName)));
}

void TForm1::StartElapsedTimer() {
  if (Timer1->isActive()) return;
  StartTime = QDateTime::currentDateTime();
  Timer1->start();
}

void TForm1::ComboBox1Change() {
  for (const std::string& l : model_.PortChanging()) LogLine(l);
  const int index = ComboBox1->currentIndex();
  if (index < 0 || ComboBox1->currentText() != ComboBox1->itemText(index)) return;  // typed text
  TryPort(ComboBox1->itemData(index).toString().toStdString());
}

void TForm1::TypedPortEntered() {
  const int index = ComboBox1->currentIndex();
  const QString text = ComboBox1->currentText().trimmed();
  // An item's own text was tried when it was picked.
  if (text.isEmpty() || text == kNoPortText || (index >= 0 && text == ComboBox1->itemText(index))) return;
  TryPort(text.toStdString());
}

void TForm1::TryPort(const std::string& device) {
  if (data_) data_->Comm.DeviceName = device;
  for (const std::string& l : model_.PortPicked(device)) LogLine(l);
  if (!data_) return;
  const bool opened = data_->Comm.Open();
  if (opened) {
    data_->Comm.Close();
    QThread::msleep(500);
  }
  for (const std::string& l : model_.PortTried(opened)) LogLine(l);
  if (!opened) LogLine(data_->Comm.LastOpenError());
  if (opened)
    for (const std::string& l : model_.AdapterLatencyRead(ReadAdapterLatency(device))) LogLine(l);
}

void TForm1::ButSzukajClick() {
  std::string message;
  const SearchPress press = model_.SearchPressed(message);
  boxes_.Message(this, Q(message));
  if (press != SearchPress::Start) return;
  SetState(kModeSearch);
  if (data_) data_->Engine.StartSearch();
}

void TForm1::ButProgClick() {
  std::string message;
  const UpdatePress press = model_.UpdatePressed(message);
  if (press == UpdatePress::Refuse) boxes_.Message(this, Q(message));
  if (press != UpdatePress::Start) return;
  SetState(kModeUpdate);
  if (data_) data_->Engine.StartUpdate();
}

void TForm1::StopPath() {
  model_.HideSearchPanel();
  Panel2->hide();
  if (data_)
    data_->Engine.Abort();
  else
    QThread::msleep(500);
  SetState(kStateStopped);
}

void TForm1::ButStopClick() {
  switch (model_.AbortPressed()) {
    case AbortPress::Reset:
      SetCaptions();
      SetState(kStateReady);
      break;
    case AbortPress::Stop:
      StopPath();
      break;
    case AbortPress::AskThenStop:
      if (boxes_.Question(this, kTerminateQuestion)) StopPath();
      break;
    case AbortPress::Nothing:
      break;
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

void TForm1::Timer1Timer() { StatusPanel1->setText(Q(ElapsedText(StartTime.secsTo(QDateTime::currentDateTime())))); }

void TForm1::Timer2Timer() {
  Timer2->stop();
  const SearchPanelTick t = model_.Timer2Tick();
  if (t.Show) {
    ProgressBar1->setValue(0);
    Panel2->show();
    if (data_) data_->Engine.ResetSearchProgress();
  }
  if (t.Hide) Panel2->hide();
  if (t.ReadProgress) ProgressBar1->setValue(WindowModel::SearchBarPosition(data_ ? data_->Engine.GetSearchProgress() : 0));
  Timer2->start();
}

void TForm1::closeEvent(QCloseEvent* e) {
  if (model_.CloseRefused()) {
    e->ignore();
    return;
  }
  e->accept();
  QApplication::quit();
}

void TForm1::ButDodajClick() {
  if (!cards_) return;
  const int addr = SpinEdit1->value();
  if (!model_.AddPressed(addr, cards_->Snapshot()).Added) return;
  cards_->AddByHand(addr);
  ShowEnabled();
  CardGrid->RepaintNow();
}

bool TForm1::ListFoundCards() {
  if (cards_) cards_->ClearStatuses();
  return model_.Grid().ListFoundCards(Snapshot());
}

// ---- engine host ----

void TForm1::LogLine(const std::string& Line) {
  if (log_) log_->LogLine(Line);
}

bool TForm1::AskEventsQuestion() {
  const bool yes = boxes_.Question(this, kEventsQuestion);
  if (!yes) {
    // The engine ends the process as Abort does; the window shows it so.
    QTimer::singleShot(0, this, [this] { StopPath(); });
  }
  return yes;
}

void TForm1::ShowMessage(const std::string& Text) { boxes_.Message(this, Q(Text)); }

}  // namespace velt
