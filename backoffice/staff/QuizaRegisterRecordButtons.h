#pragma once

#include <memory>
#include <utility>

class QPushButton;

// What the register windows (employees, code lists) do alike with their record buttons and cards.

// Properties stands on any record; insert, edit and delete only where the register may be
// changed, and edit and delete only on a record.
void EnableRecordButtons(QPushButton* Properties, QPushButton* Insert, QPushButton* Edit,
                         QPushButton* Delete, bool ReadOnly, bool HasRecords);

// Opens a register's card modally with its closing rules; the card is freed after it closes.
template <class Card, class... Args>
void ExecRegisterCard(bool CloseOnOk, bool CloseOnCancel, Args&&... CardArgs) {
  auto Shown = std::make_unique<Card>(std::forward<Args>(CardArgs)...);
  Shown->CloseOnOk = CloseOnOk;
  Shown->CloseOnCancel = CloseOnCancel;
  Shown->exec();
}
