#pragma once
// The compose window's attachment list (control 1003): one icon and file name per added file,
// newest first. Files come from AddPathList, Browse and drops of local files or folders; the
// Delete key removes the selected items and exactly their records. Each insertion and removal
// is reported through ItemInserted/ItemDeleted, which the window turns into WM_NOTIFY.

#include "AttachmentRecord.h"
#include "WindowTypes.h"

#include <QFileIconProvider>
#include <QList>
#include <QListWidget>
#include <QUrl>
#include <cstdint>
#include <string>

// WM_NOTIFY codes of the list.
constexpr UINT LVN_INSERTITEM = static_cast<UINT>(-102);
constexpr UINT LVN_DELETEITEM = static_cast<UINT>(-103);

class CAttachmentListCtrl : public QListWidget {
    Q_OBJECT
public:
    explicit CAttachmentListCtrl(QWidget* parent = nullptr);

    // The window's records and its serial number, which every record made here carries.
    void SetAttachments(AttachmentList* attachments, std::int32_t ownerSerial);
    // Accepts drops of files and folders; called once by the window's initialisation.
    void SetupList();

    // Adds one file, or every file under a folder (BCFileListVector). Paths that are not there
    // or are not regular files (devices, pipes) add nothing.
    void AddPath(std::string path);
    // Adds one regular file: its record and its item in front of the others.
    void AddFileItem(std::string path);
    // AddPath for each path of a list separated by ';', CR or LF, blanks around it removed;
    // empty pieces are skipped.
    void AddPathList(const std::string& list);
    // The path that contains position, or the first one after it when position is on a
    // separator; position then moves past that path. Empty when no path is left.
    static std::string NextPathToken(const std::string& list, std::size_t& position);

    // Delete: removes the selected items and deactivates their records.
    void OnKeyDown(int key);

signals:
    void ItemInserted();
    void ItemDeleted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    AttachmentRecord* RecordOf(const QListWidgetItem& item) const;

    AttachmentList* m_pAttachments = nullptr;
    QFileIconProvider m_iconProvider;
    std::int32_t m_nOwnerSerial = 0;
    // Items ever inserted; the number of the next item, never reused.
    std::int32_t m_nItemCount = 0;
    // The files of the drag over the list. An X11 drop fetches its data from the source once
    // more, and on a busy desktop that fetch can come back empty; a drag's files do not change.
    QList<QUrl> m_draggedFiles;
};
