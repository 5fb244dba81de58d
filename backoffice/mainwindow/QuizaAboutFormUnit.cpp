/*
 * Builds the about box: a product group with the name, two three-line logos, the description, the
 * version and the product site link, then a developer group with its own link, and an OK button.
 * The constructor lays out the widgets, makes the dialog the event filter of the two link labels
 * and then calls FormCreate to fill in the name and version. A left-button release on either link
 * label reaches eventFilter, which hands the label to URLLabelClick, and that opens the label's
 * own text as a URL, so each link label's caption must be a full address.
 */
#include "backoffice/mainwindow/QuizaAboutFormUnit.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "backoffice/shell/QuizaApplication.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "lib/NovixFileUtils.h"

namespace {

// The maker's address is a placeholder until the product has a public site of its own.
constexpr const char* DeveloperURL = "https://example.org/";

// The product's site for its users is the company's own testing server.
QString ProductURL() {
  QString URL = "http://" + QString::fromStdString(GetWebServerAddr(SetupHeader));
  if (!SetupHeader.WebServerPort.empty()) {
    URL += ":" + QString::number(SetupHeader.GetWebServerPort());
  }
  return URL + "/";
}

// Only the look of a link (blue, underlined, hand cursor); the click is handled through the event
// filter the constructor installs on the label.
QLabel* LinkLabel(const QString& Text, QWidget* Parent) {
  auto* Label = new QLabel(Text, Parent);
  QFont Font = Label->font();
  Font.setUnderline(true);
  Label->setFont(Font);
  QPalette Palette = Label->palette();
  Palette.setColor(QPalette::WindowText, Qt::blue);
  Label->setPalette(Palette);
  Label->setCursor(Qt::PointingHandCursor);
  return Label;
}

// A logo of three lines whose "&"-marked letters are shown underlined, as a label's accelerator
// letters are; the "&" itself is not shown.
QLabel* LogoLabel(const QString& Text, QWidget* Parent) {
  // Each character is escaped on its own, so for "&Skill" the result is <u>S</u>kill; a last "&"
  // with nothing after it stays an ordinary character.
  QString Html;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    if (Text[i] == '&' && i + 1 < Text.size()) {
      ++i;
      Html += "<u>" + QString(Text[i]).toHtmlEscaped() + "</u>";
    } else if (Text[i] == '\n') {
      Html += "<br>";
    } else {
      Html += QString(Text[i]).toHtmlEscaped();
    }
  }
  auto* Label = new QLabel(Html, Parent);
  Label->setTextFormat(Qt::RichText);
  return Label;
}

}  // namespace

TQuizaAboutForm::TQuizaAboutForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle("О программе");
  setMinimumWidth(391);
  auto* Layout = new QVBoxLayout(this);

  auto* About = new QGroupBox(" О Программе ", this);
  auto* AboutLayout = new QVBoxLayout(About);
  ProductNameLabel = new QLabel(About);
  QFont Bold = ProductNameLabel->font();
  Bold.setBold(true);
  ProductNameLabel->setFont(Bold);
  auto* Image = new QLabel(About);
  Image->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
  ProductOrgModelLabel = new QLabel("АРМ анализа и управления", About);
  QFont Underlined = ProductOrgModelLabel->font();
  Underlined.setUnderline(true);
  ProductOrgModelLabel->setFont(Underlined);
  ProductDescLabel = new QLabel(
      "Автоматизированная система для корпоративного тестирования знаний персонала", About);
  ProductDescLabel->setWordWrap(true);
  auto* Logos = new QHBoxLayout();
  Logos->addWidget(Image);
  Logos->addWidget(LogoLabel("&Psychology\n&Skill\n&Intelligence", About));
  Logos->addWidget(LogoLabel("&Психология\n&Навыки\n&Интеллект", About));
  Logos->addStretch(1);
  VersionLabel = new QLabel("Версия ", About);
  SoftURLSignLabel = new QLabel("Сайт продукта:", About);
  SoftURLLabel = LinkLabel(ProductURL(), About);
  auto* SoftRow = new QHBoxLayout();
  SoftRow->addWidget(SoftURLSignLabel);
  SoftRow->addWidget(SoftURLLabel);
  SoftRow->addStretch(1);
  AboutLayout->addWidget(ProductNameLabel);
  AboutLayout->addLayout(Logos);
  AboutLayout->addWidget(ProductOrgModelLabel);
  AboutLayout->addWidget(ProductDescLabel);
  AboutLayout->addWidget(VersionLabel);
  AboutLayout->addLayout(SoftRow);
  Layout->addWidget(About);

  auto* Developer = new QGroupBox(" Реквизиты разработчика ", this);
  auto* DeveloperLayout = new QVBoxLayout(Developer);
  DeveloperLayout->addWidget(new QLabel("Разработчик системы ZolvTest", Developer));
  DeveloperURLLabel = LinkLabel(DeveloperURL, Developer);
  DeveloperLayout->addWidget(DeveloperURLLabel);
  Layout->addWidget(Developer);

  OKButton = new QPushButton("OK", this);
  OKButton->setDefault(true);
  // OK ends the dialog through reject; its caller only runs exec and does not read the result.
  connect(OKButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* Buttons = new QHBoxLayout();
  Buttons->addStretch(1);
  Buttons->addWidget(OKButton);
  Buttons->addStretch(1);
  Layout->addLayout(Buttons);

  // Only these two labels are watched, so eventFilter takes any left-button release it sees as a
  // link click.
  SoftURLLabel->installEventFilter(this);
  DeveloperURLLabel->installEventFilter(this);
  // FormCreate appends to the "Версия " text set above, so it must run after the labels exist, and
  // only once.
  FormCreate();
}

void TQuizaAboutForm::FormCreate() {
  VersionLabel->setText(VersionLabel->text() + QString::fromStdString(ReadFileVersion()) + " " +
                        QString::fromStdString(GetDataBaseModelText()));
  ProductNameLabel->setText(QString::fromStdString(ApplicationTitle()));
}

bool TQuizaAboutForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
    URLLabelClick(Watched);
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

void TQuizaAboutForm::URLLabelClick(QObject* Sender) {
  // Anything that is not a label is ignored; the displayed caption is the URL, so it is whatever
  // ProductURL or DeveloperURL produced.
  if (auto* Label = qobject_cast<QLabel*>(Sender)) {
    QDesktopServices::openUrl(QUrl(Label->text()));
  }
}
