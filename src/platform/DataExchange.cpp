/*
 * Moves text between one dialog control and a UTF-8 string, in the direction given by Saving and
 * handled by the control's Qt class. A missing control, or one of any other class, leaves both
 * sides unchanged.
 */
#include "DataExchange.h"

#include "CDialog.h"
#include "LineEnds.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

void DDX_Text(CDataExchange& dx, int id, std::string& value)
{
    QWidget* control = dx.Dialog().GetDlgItem(id);
    if (auto* edit = dynamic_cast<QLineEdit*>(control)) {
        if (dx.Saving())
            value = edit->text().toStdString();
        else if (edit->text().toStdString() != value)
            edit->setText(QString::fromStdString(value));
    } else if (auto* text = dynamic_cast<QPlainTextEdit*>(control)) {
        if (dx.Saving())
            value = ToCrLf(text->toPlainText().toStdString());
        else if (ToCrLf(text->toPlainText().toStdString()) != ToCrLf(value))
            text->setPlainText(QString::fromStdString(ToLf(value)));
    } else if (auto* label = dynamic_cast<QLabel*>(control)) {
        if (dx.Saving())
            value = label->text().toStdString();
        else
            label->setText(QString::fromStdString(value));
    }
}
