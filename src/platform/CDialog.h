#pragma once
// A dialog built from a template: modeless with Create, modal with DoModal (QDialog::exec, a
// nested loop that keeps delivering posted messages). Control notifications arrive in
// WindowProc as WM_COMMAND, a slider's moves as WM_HSCROLL, an up-down's steps as WM_NOTIFY
// (UDN_DELTAPOS); Cancel, Escape and the close box reach OnCancel.

#include "CWnd.h"
#include "DialogBuilder.h"
#include "DialogUnits.h"

#include <functional>
#include <map>
#include <optional>

class CDataExchange;
class DialogWidget;
class QDialog;
class QSlider;

class CDialog : public CWnd {
public:
    explicit CDialog(const DialogTemplate& dialogTemplate, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the window and runs OnInitDialog; the window stays hidden until shown.
    bool Create();
    // Runs the dialog modally and returns the value given to EndDialog. In batch mode the
    // dialog is not shown and the answer is IDCANCEL.
    INT_PTR DoModal();
    void EndDialog(int result);
    bool IsModalRunning() const { return m_modalRunning; }

    // The control Enter presses while no push button has the focus (DM_SETDEFID). It may be a
    // button the window draws itself, which Qt would never make a dialog's default.
    void SetDefID(int id);
    int GetDefID() const { return m_defId; }

    QWidget* GetDlgItem(int id) const;
    template <typename T> T* GetDlgItemAs(int id) const { return dynamic_cast<T*>(GetDlgItem(id)); }
    // true: controls to members; false: members to controls.
    bool UpdateData(bool saveAndValidate = true);

    QDialog* GetDialog() const;
    const DialogTemplate& GetTemplate() const { return m_template; }
    const DialogUnits& Units() const { return *m_units; }

    // Tests answer modal dialogs through this: it is called once the modal loop runs.
    using ModalHook = std::function<void(CDialog&)>;
    static void SetModalHook(ModalHook hook);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange& dx);
    // A window's own control classes; null gives the standard control for the kind.
    virtual QWidget* CreateControl(const DialogControl& control, QWidget* parent);

private:
    bool Build();
    void ConnectNotifications(int id, QWidget* widget);
    void ConnectSlider(int id, QSlider* slider);
    void SetDefaultFocus();
    friend class DialogWidget;
    bool PressDefaultControl();

    const DialogTemplate& m_template;
    CWnd* const m_parent;
    std::optional<DialogUnits> m_units;
    std::map<int, QWidget*> m_controls;
    int m_defId = IDOK;
    bool m_modalRunning = false;
    std::optional<int> m_pendingResult;
};
