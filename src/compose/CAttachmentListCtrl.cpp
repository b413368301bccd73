/*
 * Keeps the compose window's attachment list in step with the window's AttachmentList. Each
 * regular file added becomes a record appended to that list and an icon item inserted at the front
 * of the view. The two are linked by an item number that is never reused, plus the owner serial.
 * Path lists go through NextPathToken and AddPath, folders expand through BCFileListVector, and
 * drops go through AddPath as well. SetAttachments must come first: until it does, AddFileItem
 * adds nothing. Delete only deactivates records, so record order stays the order files were added.
 */
#include "CAttachmentListCtrl.h"

#include "BCFileListVector.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "TextTrim.h"

#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {
// The item data slot that holds the number of the record the item stands for.
constexpr int ItemNumberRole = Qt::UserRole;

bool IsPathSeparator(char c)
{
    return c == ';' || c == '\r' || c == '\n';
}

// The local files and folders a drag carries; links to anything else are not ours to fetch.
QList<QUrl> LocalFiles(const QMimeData* data)
{
    QList<QUrl> files;
    if (data != nullptr && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files.append(url);
    return files;
}
} // namespace

CAttachmentListCtrl::CAttachmentListCtrl(QWidget* parent) : QListWidget(parent)
{
    setViewMode(QListView::IconMode);
    setIconSize(QSize(32, 32));
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setWordWrap(true);
    // Equal cells with up to two lines of name under each icon; a longer name is cut short there
    // and shows in full in its tooltip.
    const QFontMetrics metrics(font());
    // For example, an average character width of 7 and a line spacing of 15 give cells 98 wide and
    // 66 high (32 of icon, 30 of text, 4 spare).
    setGridSize(QSize(std::max(80, 14 * metrics.averageCharWidth()), 32 + 2 * metrics.lineSpacing() + 4));
    setTextElideMode(Qt::ElideMiddle);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Items are not dragged out of the list.
    setDragEnabled(false);
}

void CAttachmentListCtrl::SetAttachments(AttachmentList* attachments, std::int32_t ownerSerial)
{
    m_pAttachments = attachments;
    m_nOwnerSerial = ownerSerial;
}

void CAttachmentListCtrl::SetupList()
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

void CAttachmentListCtrl::AddPath(std::string path)
{
    path = TrimLeft(path);
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as no folder
    // and is then rejected by AddFileItem.
    if (!fs::is_directory(path, error)) {
        AddFileItem(path);
        return;
    }
    BCFileListVector files;
    files.AddFile(path);
    // An entry gone since the folder was listed is skipped; the others still count.
    for (const BCFileDescription& file : files.Entries())
        AddFileItem(file.GetFullPathName());
}

void CAttachmentListCtrl::AddFileItem(std::string path)
{
    path = TrimLeft(path);
    std::error_code error;
    if (m_pAttachments == nullptr || !fs::is_regular_file(path, error))
        return;
    // A size that cannot be read leaves no record and no item behind.
    const std::uintmax_t size = fs::file_size(path, error);
    if (error)
        return;
    const std::string title = fs::path(path).filename().string();

    // Local 8-bit file-name encoding to QString, the reverse of the encodeName in dropEvent, so
    // the icon lookup and the tooltip name the same file.
    const QString localPath = QFile::decodeName(QByteArray::fromStdString(path));
    QIcon icon = m_iconProvider.icon(QFileInfo(localPath));
    if (icon.isNull())
        icon = LoadIcon(IDI_ZUPEMAIL);

    auto record = std::make_unique<AttachmentRecord>();
    record->strPath = path;
    record->strTitle = title;
    // Whole kilobytes, rounded down: 1023 bytes give 0 and 1536 give 1; larger values are clamped
    // to UINT32_MAX.
    record->nSizeKB = static_cast<std::uint32_t>(std::min<std::uintmax_t>(size >> 10, UINT32_MAX));
    // The record and its item get the same number, taken before the count is incremented.
    record->nItem = m_nItemCount;
    record->nOwnerSerial = m_nOwnerSerial;
    m_pAttachments->push_back(std::move(record));

    auto* item = new QListWidgetItem(icon, QString::fromStdString(title));
    item->setData(ItemNumberRole, m_nItemCount);
    item->setToolTip(localPath);
    ++m_nItemCount;
    // Row 0 puts the newest file first, so rows run opposite to record order; RecordOf therefore
    // matches by number, not by row.
    insertItem(0, item);
    emit ItemInserted();
}

void CAttachmentListCtrl::AddPathList(const std::string& list)
{
    std::size_t position = 0;
    // The loop stops at the first empty token, which NextPathToken only returns once the list is
    // used up; runs of separators are skipped inside it.
    for (std::string path = NextPathToken(list, position); !path.empty();
         path = NextPathToken(list, position)) {
        // Blanks around a listed path are spacing, as in "a.txt; b.txt ; c.txt".
        AddPath(std::string(TrimRight(path)));
    }
}

// Tracing "a;;b" from 0: the first call returns "a" with position 1, the second skips ";;" and
// returns "b" with position 4, and the third returns empty.
std::string CAttachmentListCtrl::NextPathToken(const std::string& list, std::size_t& position)
{
    if (position >= list.size()) {
        position = list.size();
        return {};
    }
    std::size_t start = position;
    // From the middle of a path, this walks back to its start so that the whole path is returned.
    if (!IsPathSeparator(list[start]))
        while (start > 0 && !IsPathSeparator(list[start - 1]))
            --start;
    while (start < list.size() && IsPathSeparator(list[start]))
        ++start;
    std::size_t end = start;
    while (end < list.size() && !IsPathSeparator(list[end]))
        ++end;
    position = end;
    return list.substr(start, end - start);
}

AttachmentRecord* CAttachmentListCtrl::RecordOf(const QListWidgetItem& item) const
{
    // The owner serial must match as well as the number.
    const int number = item.data(ItemNumberRole).toInt();
    for (const auto& record : *m_pAttachments)
        if (record->nItem == number && record->nOwnerSerial == m_nOwnerSerial)
            return record.get();
    return nullptr;
}

void CAttachmentListCtrl::OnKeyDown(int key)
{
    if (key != Qt::Key_Delete || m_pAttachments == nullptr)
        return;
    // Each item stands for exactly one record: a file added twice keeps its other copy, and
    // names that contain one another stay apart.
    for (QListWidgetItem* item : selectedItems()) {
        if (AttachmentRecord* record = RecordOf(*item)) {
            record->bActive = false;
            record->nSizeKB = 0;
        }
        // row(item) is read before takeItem, and each item is deleted on its own, so the remaining
        // selected pointers stay valid.
        delete takeItem(row(item));
        emit ItemDeleted();
    }
}

void CAttachmentListCtrl::keyPressEvent(QKeyEvent* event)
{
    OnKeyDown(event->key());
    // Delete and every other key still reach the base class for its own handling.
    QListWidget::keyPressEvent(event);
}

void CAttachmentListCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    // Cached here for dropEvent, which falls back to it when the drop's own data comes back empty.
    m_draggedFiles = LocalFiles(event->mimeData());
    if (m_draggedFiles.isEmpty()) {
        event->ignore();
        return;
    }
    // A copy, so the source keeps its files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CAttachmentListCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_draggedFiles.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CAttachmentListCtrl::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Cleared so a later drag cannot reuse these files.
    m_draggedFiles.clear();
    QListWidget::dragLeaveEvent(event);
}

void CAttachmentListCtrl::dropEvent(QDropEvent* event)
{
    // std::exchange empties the cache whatever happens next.
    const QList<QUrl> seen = std::exchange(m_draggedFiles, {});
    QList<QUrl> files = LocalFiles(event->mimeData());
    if (files.isEmpty())
        files = seen;
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    for (const QUrl& url : files)
        AddPath(QFile::encodeName(url.toLocalFile()).toStdString());
}
