#pragma once

#include <QObject>

// The data module of the e-mail notices. The start-up creates it; its queries on the notice
// tables come with the notice windows.
class TQuizaMailDataModule : public QObject {
 public:
  explicit TQuizaMailDataModule(QObject* Owner);
  ~TQuizaMailDataModule() override;
};

extern TQuizaMailDataModule* QuizaMailDataModule;
