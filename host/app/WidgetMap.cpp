/*
 * Writes a JSON picture of the visible windows to a file every 100 ms while the map exists. Write
 * walks each shown top-level window, describes the widgets that belong to it through Describe,
 * TextOf and ItemsOf, and puts the whole array into one compact document. The file is replaced
 * only when that text differs from the last one written, and m_last changes only after a full
 * commit, so a failed write is tried again on the next tick.
 */
#include "WidgetMap.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QWidget>
#include <cstdlib>

namespace {
constexpr int IntervalMs = 100;

QJsonArray Rect(const QWidget& widget, const QRect& local)
{
    // Only the corner is mapped to screen coordinates; the size stays the same.
    const QPoint topLeft = widget.mapToGlobal(local.topLeft());
    return {topLeft.x(), topLeft.y(), local.width(), local.height()};
}

QString TextOf(const QWidget& widget)
{
    // The first matching type wins, so a QLabel or button never reaches the checks below.
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    // A password edit gives what the screen shows, never the password.
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget))
        return edit->echoMode() == QLineEdit::Normal ? edit->text() : edit->displayText();
    if (const auto* choice = qobject_cast<const QComboBox*>(&widget))
        return choice->currentText();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(&widget))
        return edit->toPlainText();
    return {};
}

// The rows of a list or table: their text (first column), where they are, whether chosen.
QJsonArray ItemsOf(const QAbstractItemView& view)
{
    QJsonArray items;
    const QAbstractItemModel* model = view.model();
    if (model == nullptr)
        return items;
    // Only the top rows under the view's root, in the first column; rows scrolled out of sight are
    // listed too, with the rect visualRect gives them.
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view.rootIndex());
        const QRect rect = view.visualRect(index);
        items.append(QJsonObject{
            {"text", index.data().toString()},
            {"rect", Rect(*view.viewport(), rect)},
            {"selected", view.selectionModel() != nullptr && view.selectionModel()->isSelected(index)},
        });
    }
    return items;
}

QJsonObject Describe(const QWidget& widget)
{
    QJsonObject entry{
        {"name", widget.objectName()},   {"class", QString::fromLatin1(widget.metaObject()->className())},
        {"text", TextOf(widget)},        {"accessibleName", widget.accessibleName()},
        {"toolTip", widget.toolTip()},   {"rect", Rect(widget, widget.rect())},
        {"visible", widget.isVisible()}, {"enabled", widget.isEnabled()},
        {"focus", widget.hasFocus()},
    };
    // Sliders, scroll bars among them, add their value and item views add their rows; other
    // widgets have neither key.
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(&widget))
        entry.insert("value", slider->value());
    if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget))
        entry.insert("items", ItemsOf(*view));
    return entry;
}
} // namespace

std::unique_ptr<WidgetMap> WidgetMap::FromEnvironment()
{
    const char* path = std::getenv("ZUP_HOST_WIDGET_MAP");
    // An empty value counts as unset.
    if (path == nullptr || *path == '\0')
        return nullptr;
    return std::make_unique<WidgetMap>(QString::fromLocal8Bit(path));
}

WidgetMap::WidgetMap(QString path) : m_path(std::move(path))
{
    // The timer belongs to the map, so writing stops when the map is destroyed.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Write(); });
    m_timer.start(IntervalMs);
}

void WidgetMap::Write()
{
    QJsonArray windows;
    const QWidget* modal = QApplication::activeModalWidget();
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        // Hidden windows are left out, with all their controls.
        if (!window->isVisible())
            continue;
        QJsonArray controls;
        for (const QWidget* child : window->findChildren<QWidget*>()) {
            // findChildren searches at any depth; a child in a nested window such as a dialog is
            // listed under that window instead.
            if (child->window() == window)
                controls.append(Describe(*child));
        }
        windows.append(QJsonObject{
            {"title", window->windowTitle()},
            {"class", QString::fromLatin1(window->metaObject()->className())},
            {"id", QString::number(window->winId())},
            {"rect",
             QJsonArray{window->geometry().x(), window->geometry().y(), window->width(), window->height()}},
            {"active", window->isActiveWindow()},
            {"modal", window == modal},
            {"controls", controls},
        });
    }
    const QByteArray text = QJsonDocument(windows).toJson(QJsonDocument::Compact);
    if (text == m_last)
        return;
    QSaveFile file(m_path);
    // QSaveFile replaces the file only on commit, so a reader never sees half a document.
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        m_last = text;
}
