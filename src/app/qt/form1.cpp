#include "app/qt/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QLineEdit>
#include <QLocale>

#include "app/qt/enter_presses.h"
#include "app/qt/port_combo_box.h"
#include "app/qt/ui_fonts.h"

// The window's pictures live in a resource file of this static library.
static void InitAppResources() { Q_INIT_RESOURCE(app); }

namespace velt {

namespace {
QString Q(const std::string& Text) { return QString::fromStdString(Text); }
// The status bar's panels: empty, the elapsed time, the image.
constexpr int kPanel0Width = 70, kPanel1Width = 90;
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
  CheckSkipCurrent = new QCheckBox(Panel5);
  CheckSkipCurrent->setObjectName("CheckSkipCurrent");
  CheckSkipCurrent->setGeometry(238, 7, 118, 17);
  Label2 = new QLabel(Panel5);
  Label2->setObjectName("Label2");
  Label2->setGeometry(8, 32, 200, 14);
  auto* ports = new PortComboBox(Panel5);
  ports->BeforePopup = [this] {
    if (controller_) controller_->RefreshPortList();
  };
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
  Button4 = button(Panel5, "Button4", 377, 30, 24, 22);  // a small tool button's size: its dots fit
  Button4->setText(QString::fromStdString(Captions().LogButton));

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(0, 73, 403, 199);
  Panel1->setFont(UiFont(8, true));
  CardGrid = std::make_unique<CardGridView>(Panel1);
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
  StatusPanel0->setGeometry(0, 0, kPanel0Width, 19);
  StatusPanel0->setFrameShape(QFrame::Panel);
  StatusPanel0->setFrameShadow(QFrame::Sunken);
  StatusPanel1 = new QLabel(StatusBar1);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setGeometry(kPanel0Width + 2, 0, kPanel1Width, 19);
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

  // Every click, key and tick goes to the controller.
  const auto to = [this](auto Handler) {
    return [this, Handler] {
      if (controller_) (controller_->*Handler)();
    };
  };
  connect(ButSzukaj, &QPushButton::clicked, this, to(&WindowController::ButSzukajClick));
  connect(ButProg, &QPushButton::clicked, this, to(&WindowController::ButProgClick));
  connect(ButStop, &QPushButton::clicked, this, to(&WindowController::ButStopClick));
  connect(CheckSkipCurrent, &QCheckBox::toggled, this, [this](bool on) {
    if (controller_) controller_->SkipCurrentClick(on);
  });
  connect(ButDodaj, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->ButDodajClick(SpinEdit1->value());
  });
  connect(SpeedButton1, &QToolButton::clicked, this, to(&WindowController::SpeedButton1Click));
  connect(Button4, &QPushButton::clicked, this, to(&WindowController::Button4Click));
  connect(Timer1, &QTimer::timeout, this, to(&WindowController::Timer1Timer));
  connect(Timer2, &QTimer::timeout, this, [this] {
    Timer2->stop();
    if (controller_) controller_->Timer2Timer();
    Timer2->start();
  });
  connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { PortTextChanged(); });
  connect(ComboBox1->lineEdit(), &QLineEdit::returnPressed, this, [this] { PortEntered(); });
  EnterPressesButtons(*this);
  resizeEvent(nullptr);
}

TForm1::~TForm1() = default;

void TForm1::resizeEvent(QResizeEvent*) {
  // At the fixed height of 533, bottom is 514, which leaves 201 pixels for the picture. The last
  // status panel starts at 70 + 2 + 90 + 2 = 164 and takes the remaining 239 of 403.
  const int top = 313, bottom = height() - 19;
  Image3->setGeometry(0, top, width(), bottom - top);
  if (!picture_.isNull())
    Image3->setPixmap(picture_.scaled(Image3->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  StatusBar1->setGeometry(0, bottom, width(), 19);
  const int left = kPanel0Width + 2 + kPanel1Width + 2;
  StatusPanel2->setGeometry(left, 0, width() - left, 19);
  Label1->raise();
}

// Log and About may be null; the methods that use them check. The window keeps plain pointers and
// deletes none of the three, so they must stay valid while it can still call them.
void TForm1::Attach(WindowController& Controller, TForm2* Log, TFAbout* About) {
  controller_ = &Controller;
  log_ = Log;
  about_ = About;
  CardGrid->Attach(&Controller);
}

void TForm1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Show events come again whenever the window is shown anew, but FormShow must run once. The flag
  // is set before the call so that a show during it does not start a second one, and it stays
  // false if no controller is attached yet.
  if (!shown_ && controller_) {
    shown_ = true;
    controller_->FormShow();
  }
}

void TForm1::closeEvent(QCloseEvent* e) {
  if (controller_ && controller_->CloseRefused()) {
    e->ignore();
    return;
  }
  e->accept();
  // Quits explicitly, since an open log window would otherwise keep the application running.
  QApplication::quit();
}

void TForm1::SetComboText(const QString& Text) {
  const QSignalBlocker block(ComboBox1);
  // Deselecting also empties the edit field, so it has to come before the text is set. With index
  // -1 the text counts as typed, not as a picked item.
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(Text);
}

void TForm1::ShowCaptions(const Captions& c) {
  setWindowTitle(Q(c.Title));
  Panel3->setText(Q(c.SearchPanel));
  ButDodaj->setText(Q(MarkedCaption(c.Add, c.AddKey)));
  ButSzukaj->setText(Q(MarkedCaption(c.Search, c.SearchKey)));
  ButProg->setText(Q(MarkedCaption(c.Update, c.UpdateKey)));
  ButStop->setText(Q(MarkedCaption(c.Abort, c.AbortKey)));
  CheckSkipCurrent->setText(Q(c.SkipCurrent));
  Label2->setText(Q(c.PortLabel));
  SetComboText(Q(c.PortText));
  // The application title is that of the message boxes (kApplicationTitle).
}

void TForm1::ShowEnabled(const Controls& c) {
  ButSzukaj->setEnabled(c.Search);
  ButProg->setEnabled(c.Update);
  ButStop->setEnabled(c.Abort);
  ComboBox1->setEnabled(c.Search);
  SpinEdit1->setEnabled(c.Search);
  ButDodaj->setEnabled(c.Search);
  CheckSkipCurrent->setEnabled(c.Search);
}

void TForm1::AddPorts(const std::vector<PortItem>& Items) {
  // The device goes in as item data, which is what the lookups by findData and itemData rely on;
  // the visible text may differ from it.
  for (const PortItem& p : Items) ComboBox1->addItem(Q(p.Text), Q(p.Device));
}

void TForm1::ShowPortList(const std::vector<PortItem>& Items, const std::string& Text) {
  const QSignalBlocker block(ComboBox1);
  ComboBox1->clear();
  AddPorts(Items);
  SetComboText(Q(Text));
}

// Renews the items while keeping what the operator chose. A picked item is remembered by its
// device and found again even if its place or text has changed; typed text is put back as it was.
// If the picked device is gone, its old text stays with no item selected.
void TForm1::RefreshPortList(const std::vector<PortItem>& Items) {
  const QSignalBlocker block(ComboBox1);
  // Text, index and device are read before clear(), which wipes them.
  const QString text = ComboBox1->currentText();
  const int index = ComboBox1->currentIndex();
  const QString picked = index >= 0 && text == ComboBox1->itemText(index) ? ComboBox1->itemData(index).toString() : "";
  ComboBox1->clear();
  AddPorts(Items);
  const int again = picked.isEmpty() ? -1 : ComboBox1->findData(picked);
  ComboBox1->setCurrentIndex(again);
  if (again < 0) ComboBox1->setEditText(text);
}

void TForm1::ShowPortPicked(const std::string& Device) {
  const QSignalBlocker block(ComboBox1);
  const QString path = Q(Device);
  int index = ComboBox1->findData(path);
  // A device not in the list gets its own item, with the path as both text and data. With 3 items
  // before, count() is then 4 and the new index 3.
  if (index < 0) {
    ComboBox1->addItem(path, path);
    index = ComboBox1->count() - 1;
  }
  ComboBox1->setCurrentIndex(index);
}

void TForm1::PortTextChanged() {
  if (!controller_) return;
  const int index = ComboBox1->currentIndex();
  // The index alone is not enough, because it stays put while the operator edits the text. With
  // item 0 "COM1" changed to "COM12" the index is still 0, but the texts differ and the controller
  // gets nullopt.
  const bool picked = index >= 0 && ComboBox1->currentText() == ComboBox1->itemText(index);
  controller_->ComboBox1Change(picked ? std::optional(ComboBox1->itemData(index).toString().toStdString())
                                      : std::nullopt);
}

void TForm1::PortEntered() {
  if (!controller_) return;
  const int index = ComboBox1->currentIndex();
  const QString text = ComboBox1->currentText();
  // The controller gets the text as typed, while the comparison ignores blanks at its ends: " COM1
  // " still counts as the item "COM1".
  controller_->TypedPortEntered(text.toStdString(), index >= 0 && text.trimmed() == ComboBox1->itemText(index));
}

void TForm1::ShowSearchPanel(bool Shown) { Panel2->setVisible(Shown); }

void TForm1::ShowSearchProgress(int Position) { ProgressBar1->setValue(Position); }

void TForm1::StartElapsedTimer() { Timer1->start(); }

void TForm1::StopElapsedTimer() { Timer1->stop(); }

void TForm1::ShowElapsedText(const std::string& Text) { StatusPanel1->setText(Q(Text)); }

void TForm1::ShowImageText(const std::string& Text) { StatusPanel2->setText(Q(Text)); }

// Follows the system locale's short format; an impossible date, such as month 0, gives an empty
// string.
std::string TForm1::ShortDate(int Year, unsigned Month, unsigned Day) const {
  return QLocale::system()
      .toString(QDate(Year, static_cast<int>(Month), static_cast<int>(Day)), QLocale::ShortFormat)
      .toStdString();
}

// With Now false, several requests in a row can share one paced repaint.
void TForm1::RepaintCards(bool Now) { Now ? CardGrid->RepaintNow() : CardGrid->RepaintSoon(); }

void TForm1::ShowLogLine(const std::string& Line) {
  if (log_) log_->LogLine(Line);
}

void TForm1::ShowLog() {
  if (log_) {
    log_->show();
    // show() alone would leave an already open log behind other windows.
    log_->raise();
  }
}

void TForm1::ShowAbout() {
  if (about_) about_->show();
}

void TForm1::Message(const std::string& Text) { boxes_.Message(this, Q(Text)); }

bool TForm1::Question(const std::string& Text) { return boxes_.Question(this, Q(Text)); }

void TForm1::CloseQuestion() { boxes_.CloseQuestion(); }

// With this as the context, a call still pending when the window is destroyed is dropped. A delay
// of 0 still waits for the event loop, so Fn never runs inside Later.
void TForm1::Later(std::function<void()> Fn, int DelayMs) { QTimer::singleShot(DelayMs, this, std::move(Fn)); }

}  // namespace velt
