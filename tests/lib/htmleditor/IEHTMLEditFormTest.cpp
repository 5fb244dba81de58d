#include "lib/htmleditor/IEHTMLEditFormUnit.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QHostAddress>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <fstream>

#include "lib/NovixWebFolders.h"
#include "lib/htmleditor/IEHTMLEditImageUnit.h"
#include "lib/htmleditor/IEHTMLEditTableUnit.h"
#include "lib/ui/IEFrameProfile.h"
#include "tests/lib/htmleditor/HTMLEditorTestSupport.h"

namespace {

class EditorTest : public ::testing::Test {
 protected:
  // Each test process has an image folder of its own under the program's document root.
  void SetUp() override {
    DocumentRootFolder = "DocumentRoot/";
    ImageFolder = "TestData/images-" + std::to_string(getpid()) + "/";
  }
  void TearDown() override { QDir(QString::fromStdString(ImageFolderPath())).removeRecursively(); }

  static QString Script(TIEHTMLEditForm* form, const QString& script) {
    const auto result = form->RunScript(script);
    EXPECT_TRUE(result.has_value()) << script.toStdString();
    return result ? result->toString() : QString();
  }

  // Puts the caret at the end of the body.
  static void CaretToEnd(TIEHTMLEditForm* form) {
    Script(form,
           "(function () { const r = document.createRange(); r.selectNodeContents(document.body);"
           " r.collapse(false); const s = getSelection(); s.removeAllRanges(); s.addRange(r);"
           " return ''; })()");
  }

  MessageRecorder Messages;
};

// A text from a test written elsewhere shows its pictures from the document root and reaches
// nothing else: no local file, no host.
TEST_F(EditorTest, ATextReachesNothingButTheDocumentRoot) {
  QDir().mkpath(QString::fromStdString(ImageFolderPath()));
  std::ofstream(ImageFolderPath() + "p.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' width='7' height='5'/>";
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&listener, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = listener.nextPendingConnection()) {
      ++connections;
      socket->abort();
    }
  });
  const std::string host = "http://127.0.0.1:" + std::to_string(listener.serverPort());
  std::string text =
      "<p>x</p><img id=\"p\" src=\"" + ImageFolder +
      "p.svg\"><img src=\"x\" onerror=\"window.got = 'waiting';"
      " fetch('file:///etc/hostname').then(function (r) { return r.text(); })"
      ".then(function (t) { window.got = t; fetch('" +
      host + "/?' + t); }, function () { window.got = 'refused'; });" +
      " try { var c = new RTCPeerConnection({iceServers: [{urls: 'turn:" + host.substr(7) +
      "?transport=tcp', username: 'u', credential: 'c'}]});"
      " c.createDataChannel('d');"
      " c.createOffer().then(function (o) { c.setLocalDescription(o); }); }"
      " catch (e) {} location.href = '" +
      host + "/away';\">";
  WhenModal<TIEHTMLEditForm>([&](TIEHTMLEditForm* form) {
    const auto poll = [&](const QString& script, const QString& wanted) {
      for (int i = 0; i < 500 && Script(form, script) != wanted; ++i) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
      }
      return Script(form, script);
    };
    EXPECT_EQ(poll("String(window.got)", "refused"), "refused");
    EXPECT_EQ(poll("String(document.getElementById('p').naturalWidth)", "7"), "7");
    // Time for a connection that would be made, before the listener is asked.
    QEventLoop idle;
    QTimer::singleShot(1500, &idle, &QEventLoop::quit);
    idle.exec();
    form->CancelButton->click();
  });
  EXPECT_FALSE(EditHTMLText(text));
  EXPECT_EQ(connections, 0);
}

TEST_F(EditorTest, SavesFormattingTablesAndImagesAsBodyTextWithRelativeImages) {
  std::string text =
      "<html><head><title>T</title><style>p{color:red}</style></head>"
      "<body bgcolor=\"red\"><p>Привет «мир» №</p><img "
      "src=\"TestData/images/a.jpg\"></body></html>";
  WhenModal<TIEHTMLEditForm>([](TIEHTMLEditForm* form) {
    EXPECT_EQ(form->windowTitle(), "HTML редактор");
    EXPECT_EQ(Script(form, "document.designMode"), "on");
    EXPECT_TRUE(form->OnOffToolButton->isChecked());
    EXPECT_TRUE(form->BoldToolButton->isEnabled());
    // The font names: seven fixed ones, then one group per named character set.
    const QList<QAction*> names = form->FontNamePopupMenu->actions();
    ASSERT_GE(names.size(), 7);
    const char* fixed[] = {"Arial",  "Courier New",     "Helvetica", "sans-serif",
                           "Tahoma", "Times New Roman", "Verdana"};
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(names[i]->data().toString(), fixed[i]);
      EXPECT_EQ(names[i]->menu(), nullptr);
    }
    for (qsizetype i = 7; i < names.size(); ++i)
      EXPECT_NE(names[i]->menu(), nullptr) << names[i]->text().toStdString();
    const QList<QAction*> sizes = form->FontSizePopupMenu->actions();
    ASSERT_EQ(sizes.size(), 7);
    EXPECT_EQ(sizes[0]->text(), "xx-small");
    EXPECT_EQ(sizes[6]->data().toInt(), 7);
    // While editing, images are absolute addresses under the frame's document root.
    EXPECT_EQ(Script(form, "document.images[0].getAttribute('src')").toStdString(),
              IEFrameProfile::DocumentRootFrameURL() + "TestData/images/a.jpg");
    EXPECT_EQ(Script(form, "document.head.innerHTML"), "");
    EXPECT_EQ(Script(form,
                     "(function () { const t = document.querySelector('p').firstChild;"
                     " const r = document.createRange(); r.setStart(t, 0); r.setEnd(t, 6);"
                     " const s = getSelection(); s.removeAllRanges(); s.addRange(r);"
                     " return s.toString(); })()"),
              "Привет");
    form->BoldToolButtonClick();

    CaretToEnd(form);
    WhenModal<TQuizaIETableForm>([](TQuizaIETableForm* table) { table->OkButton->click(); });
    form->TableToolButtonClick();

    CaretToEnd(form);
    WhenModal<TIEHTMLEditImageForm>([](TIEHTMLEditImageForm* image) {
      image->FilenameEdit->setText(QString::fromStdString(ImageFolderPath()) + "photo.jpg");
      image->WidthEdit->setText("20");
      image->HeightEdit->setText("abc");
      image->AlignComboBox->setCurrentIndex(3);
      image->OkButton->click();
    });
    form->ImageToolButtonClick();
    form->OkButton->click();
  });
  ASSERT_TRUE(EditHTMLText(text));
  EXPECT_EQ(text,
            "<p><b>Привет</b> &#171;мир&#187; &#8470;</p><img src=\"TestData/images/a.jpg\">"
            "<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\" width=\"100\"><tbody>"
            "<tr><td></td><td></td></tr><tr><td></td><td></td></tr></tbody></table>"
            "<img src=\"" +
                ImageFolder +
                "photo.jpg\" width=\"20\" alt=\"\" hspace=\"0\" "
                "vspace=\"0\" align=\"center\">");
  EXPECT_TRUE(Messages.Texts().empty());
}

TEST_F(EditorTest, PropertiesEditTheRightClickedTableAndCancelKeepsTheText) {
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ImageFolderPath())));
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(QString::fromStdString(ImageFolderPath()) + "p.png"));
  const std::string initial =
      "<table border=\"1\" cellspacing=\"4\" width=\"50%\" align=\"left\">"
      "<tbody><tr><td>a</td><td>b</td></tr></tbody></table>"
      "<p>x<img src=\"" +
      ImageFolder + "p.png\" alt=\"A\" align=\"center\"></p>";
  std::string text = initial;
  WhenModal<TIEHTMLEditForm>([](TIEHTMLEditForm* form) {
    // The picture under the document root loads in the editor's document.
    bool loaded = false;
    for (int i = 0; i < 500 && !loaded; ++i)
      loaded =
          Script(form, "String(document.images[0].complete && document.images[0].naturalWidth)") ==
          "30";
    EXPECT_TRUE(loaded);

    const QStringList corner =
        Script(form,
               "(function () { const r = document.querySelector('table').getBoundingClientRect();"
               " return (r.left + 1) + ',' + (r.top + 1); })()")
            .split(',');
    ASSERT_EQ(corner.size(), 2);
    const QPoint onTable(static_cast<int>(corner[0].toDouble()),
                         static_cast<int>(corner[1].toDouble()));
    form->DocHandler->ShowContextMenu(onTable, form->mapToGlobal(onTable));
    EXPECT_TRUE(form->DocHandler->HasTable());
    EXPECT_FALSE(form->DocHandler->HasImage());
    EXPECT_TRUE(form->TablePopupMenu->isVisible());
    form->TablePopupMenu->close();

    WhenModal<TQuizaIETableForm>([](TQuizaIETableForm* table) {
      EXPECT_EQ(table->RowCountUpDown->value(), 1);
      EXPECT_EQ(table->ColumnCountUpDown->value(), 2);
      EXPECT_FALSE(table->RowCountUpDown->isEnabled());
      EXPECT_EQ(table->CellSpasingUpDown->value(), 4);
      EXPECT_EQ(table->TableWidthUpDown->value(), 0);
      EXPECT_EQ(table->AlignComboBox->currentIndex(), 3);
      table->BorderUpDown->setValue(3);
      table->AlignComboBox->setCurrentIndex(0);  // "<нет>" keeps the alignment
      table->OkButton->click();
    });
    form->PropertiesMenuItemClick();
    EXPECT_EQ(Script(form,
                     "(function () { const t = document.querySelector('table');"
                     " return [t.getAttribute('border'), t.getAttribute('width'),"
                     " t.getAttribute('align')].join(','); })()"),
              "3,0,left");

    // Inside a cell there is no menu, and the table is forgotten.
    const QStringList cell =
        Script(form,
               "(function () { const r = document.querySelector('td').getBoundingClientRect();"
               " return (r.left + r.width / 2) + ',' + (r.top + r.height / 2); })()")
            .split(',');
    ASSERT_EQ(cell.size(), 2);
    const QPoint inCell(static_cast<int>(cell[0].toDouble()), static_cast<int>(cell[1].toDouble()));
    form->DocHandler->ShowContextMenu(inCell, form->mapToGlobal(inCell));
    EXPECT_FALSE(form->DocHandler->HasTable());
    EXPECT_FALSE(form->TablePopupMenu->isVisible());
    form->PropertiesMenuItemClick();

    // The image: its dialog shows the name relative to the image folder.
    const QStringList middle =
        Script(form,
               "(function () { const r = document.images[0].getBoundingClientRect();"
               " return (r.left + r.width / 2) + ',' + (r.top + r.height / 2); })()")
            .split(',');
    ASSERT_EQ(middle.size(), 2);
    const QPoint onImage(static_cast<int>(middle[0].toDouble()),
                         static_cast<int>(middle[1].toDouble()));
    form->DocHandler->ShowContextMenu(onImage, form->mapToGlobal(onImage));
    EXPECT_TRUE(form->DocHandler->HasImage());
    EXPECT_TRUE(form->TablePopupMenu->isVisible());
    form->TablePopupMenu->close();
    WhenModal<TIEHTMLEditImageForm>([](TIEHTMLEditImageForm* image) {
      EXPECT_EQ(image->FilenameEdit->text(), "p.png");
      EXPECT_EQ(image->WidthEdit->text(), "30");
      EXPECT_EQ(image->HeightEdit->text(), "20");
      EXPECT_EQ(image->AltEdit->text(), "A");
      EXPECT_EQ(image->AlignComboBox->currentIndex(), 3);
      image->AltEdit->setText("B");
      image->HeightEdit->setText("");
      image->AlignComboBox->setCurrentIndex(0);
      image->OkButton->click();
    });
    form->PropertiesMenuItemClick();
    EXPECT_EQ(Script(form,
                     "(function () { const i = document.images[0];"
                     " return [i.getAttribute('src'), i.getAttribute('width'),"
                     " i.getAttribute('height'), i.getAttribute('alt'),"
                     " i.getAttribute('align')].join(','); })()")
                  .toStdString(),
              IEFrameProfile::ImageFolderFrameURL() + "p.png,30,,B,center");
    form->CancelButton->click();
  });
  EXPECT_FALSE(EditHTMLText(text));
  EXPECT_EQ(text, initial);
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{"Undefined"});
}

}  // namespace
