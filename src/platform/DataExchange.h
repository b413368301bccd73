#pragma once
// Data exchange between a dialog's controls and its members.

#include <string>

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog& dialog, bool saveAndValidate)
        : m_dialog(dialog), m_bSaveAndValidate(saveAndValidate)
    {
    }
    CDialog& Dialog() const { return m_dialog; }
    bool Saving() const { return m_bSaveAndValidate; }

private:
    CDialog& m_dialog;
    const bool m_bSaveAndValidate;
};

// Text of an edit or a label as UTF-8. A multi-line edit gives its lines ended by CRLF, and
// shows CR, LF and CRLF alike as line breaks.
void DDX_Text(CDataExchange& dx, int id, std::string& value);
