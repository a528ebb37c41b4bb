// The row an editable drop-down box's list stands on, kept on its text.
#include "app/look/DropDowns.h"

#include <QComboBox>

namespace look {

void listFollowsText(QWidget *root)
{
    for (QComboBox *box : root->findChildren<QComboBox *>()) {
        if (!box->isEditable())
            continue;
        QObject::connect(box, &QComboBox::editTextChanged, box, [box](const QString &text) {
            // Only an entry of exactly this text: the row never rewrites what
            // the user typed.
            const int row = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (row >= 0 && row != box->currentIndex())
                box->setCurrentIndex(row);
        });
    }
}

} // namespace look
