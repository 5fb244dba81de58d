// Builds a PDF manual from its Markdown source: quiza_manual_pdf SOURCE.md OUTPUT.pdf TITLE.
// Run at build time; the PDF is written under a temporary name and renamed into place, so that an
// interrupted build never leaves half a manual.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: quiza_manual_pdf SOURCE.md OUTPUT.pdf TITLE\n", stderr);
    return 2;
  }
  QGuiApplication Application(argc, argv);
  const QString Source = QString::fromLocal8Bit(argv[1]);
  const QString Output = QString::fromLocal8Bit(argv[2]);
  QFile In(Source);
  if (!In.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "quiza_manual_pdf: cannot read %s\n", argv[1]);
    return 1;
  }
  QTextDocument Document;
  Document.setDefaultFont(QFont("DejaVu Sans", 10));
  Document.setMarkdown(QString::fromUtf8(In.readAll()));

  const QString Temporary = Output + ".tmp";
  {
    QPdfWriter Writer(Temporary);
    Writer.setTitle(QString::fromUtf8(argv[3]));
    Writer.setCreator("ZolvTest");
    Writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
    Document.print(&Writer);
  }
  QFile::remove(Output);
  if (!QFile::rename(Temporary, Output)) {
    std::fprintf(stderr, "quiza_manual_pdf: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
