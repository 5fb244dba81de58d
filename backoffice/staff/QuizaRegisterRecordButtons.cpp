/*
 * Enables a register window's four record buttons from whether the register is read-only and
 * whether it holds any records.
 */
#include "backoffice/staff/QuizaRegisterRecordButtons.h"

#include <QPushButton>

void EnableRecordButtons(QPushButton* Properties, QPushButton* Insert, QPushButton* Edit,
                         QPushButton* Delete, bool ReadOnly, bool HasRecords) {
  Properties->setEnabled(HasRecords);
  Insert->setEnabled(!ReadOnly);
  Edit->setEnabled(!ReadOnly && HasRecords);
  Delete->setEnabled(!ReadOnly && HasRecords);
}
