/*
 * Builds the sidebar's column of search field, filter, note and list, and keeps it in step with
 * the server list and the VPN status. The filter, the query and the server state meet in
 * _syncList, which works out the rows and hands them to the model. Picks and favourites take the
 * other way: they go to the server notifier, and the list changes when its listener calls back.
 * The VPN status decides whether the list takes input. The widgets must be built before the
 * listeners are added, because the callbacks use them.
 */
#include "LocationSidebar.h"

#include "LocationDelegate.h"
#include "LocationListModel.h"
#include "catalogue/ServerListNotifier.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "core/ProviderContainer.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "vpn/VPNManagerNotifier.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"

#include <QAction>
#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

namespace quindle {

namespace {

constexpr int margin = 16;
constexpr int searchHeight = 44;
constexpr int filterHeight = 34;
constexpr int noteIconSize = 16;

struct Segment {
    QStringView key;
    const char* label;
    const char* objectName;
};
// _syncFilterControls pairs these with the buttons by index, so the buttons must be made in this
// order. The keys are views and need text that outlives them.
constexpr Segment segments[] = {
    {filterKeys::all, "All", "allFilterSegment"},
    {filterKeys::favorites, "Favorites", "favoritesFilterSegment"},
    {filterKeys::p2p, "P2P", "p2pFilterSegment"},
    {filterKeys::streaming, "Streaming", "streamingFilterSegment"},
};

// Only the lengths that make a 44 px field; colours, border and focus come from the theme.
const char* const searchStyle = R"(
QLineEdit#locationSearch { padding: 0 12px 0 6px; font-size: 14px; }
QLineEdit#locationSearch:focus { padding: 0 11px 0 5px; }
)";

// The zero min-height and padding leave the buttons' height to the layout: 34 px less two margins
// of 3 gives 28. The focus border is for unchecked segments only, as the checked one has its fill.
const char* const filterStyle = R"(
QFrame#locationFilter { background: #F2F4F7; border-radius: 10px; }
QFrame#locationFilter QPushButton {
    background: transparent; color: #475467; border: none; border-radius: 8px;
    min-height: 0; padding: 0; font-size: 11px; font-weight: 500;
}
QFrame#locationFilter QPushButton:hover:!checked { color: #101828; }
QFrame#locationFilter QPushButton:focus:!checked { border: 1px solid #009FE3; }
QFrame#locationFilter QPushButton:checked { background: #009FE3; color: white; }
)";

// Of the bar's 12 px the left margin takes 4, which leaves a handle 8 px wide; its 4 px radius
// makes the ends fully round.
const char* const listStyle = R"(
QListView#locationList { background: transparent; border: none; outline: none; }
QListView#locationList QScrollBar:vertical { width: 12px; background: transparent; margin: 3px 0 3px 4px; }
QListView#locationList QScrollBar::handle:vertical { background: #D0D5DD; border-radius: 4px; min-height: 32px; }
QListView#locationList QScrollBar::add-line:vertical, QListView#locationList QScrollBar::sub-line:vertical { height: 0; }
QListView#locationList QScrollBar::add-page:vertical, QListView#locationList QScrollBar::sub-page:vertical { background: none; }
)";

// The list with the two keys a row understands beyond moving around: Enter picks the focused
// location, Ctrl+D marks or unmarks it as a favourite.
class LocationListView : public QListView {
public:
    using QListView::QListView;

    // Both callbacks must be set before a key arrives, since calling an empty std::function
    // throws. _buildListArea sets them along with the rest of the view.
    std::function<void(const QModelIndex&)> onChoose;
    std::function<void(const QModelIndex&)> onFavorite;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QModelIndex current = currentIndex();
        // Enter is matched with any modifiers, on the main keys and the keypad. With no current
        // row it falls through to the view.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid()) {
            onChoose(current);
            event->accept();
            return;
        }
        // The modifiers must be Ctrl exactly, so Ctrl+Shift+D goes to the view instead.
        if (event->key() == Qt::Key_D && event->modifiers() == Qt::ControlModifier && current.isValid()) {
            onFavorite(current);
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }
};

// Nobody awaits a row's action; a failing preference store is reported and the state stays as the
// notifier left it.
QCoro::Task<> runQuietly(QCoro::Task<> task, QString what)
{
    // Task and text are taken by value, so they live in the coroutine's frame after the caller has
    // returned. Callers drop the returned task; QCoro starts a coroutine at once and lets it run
    // on without its task object.
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        diagnostic(what + failureText(error));
    }
}

} // namespace

LocationSidebar::LocationSidebar(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , _container(container)
{
    setObjectName(QStringLiteral("locationSidebar"));
    setFixedWidth(fixedWidth);
    setAccessibleName(QStringLiteral("Location sidebar"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, 20, margin, 0);
    column->setSpacing(12);
    column->addWidget(_buildSearch());
    column->addWidget(_buildFilter());
    column->addWidget(_buildNote());
    // The stretch gives the list all the height the fixed parts above it leave.
    column->addWidget(_buildListArea(), 1);

    auto* find = new QShortcut(QKeySequence::Find, this);
    // Works from anywhere in the window, not just while the sidebar has the focus.
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        _search->setFocus(Qt::ShortcutFocusReason);
        _search->selectAll();
    });

    // The notifier is kept so that the destructor can take the listener off the same object it was
    // added to.
    _servers = _container.read(serverListProvider);
    _serversListener =
        _servers->addListener([this](const ServerListState&, const ServerListState&) { _syncList(false); });
    _listenToVpn();
    // A transport switch builds a new manager; the list follows its status from then on.
    _container.onInstanceReplaced(vpnManagerProvider, this, [this] { _listenToVpn(); });

    // Fills the controls and the list from the state as it is now, without waiting for a change.
    // Passing false lets the list open at the selection instead of the top.
    _syncFilterControls();
    _syncList(false);
}

LocationSidebar::~LocationSidebar()
{
    // Both callbacks capture this, so they must be gone before the sidebar is.
    _servers->removeListener(_serversListener);
    _stopListeningToVpn();
}

QWidget* LocationSidebar::_buildSearch()
{
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("locationSearch"));
    _search->setFixedHeight(searchHeight);
    _search->setPlaceholderText(QStringLiteral("Search locations..."));
    _search->setAccessibleName(QStringLiteral("Search locations"));
    _search->addAction(iconFor(Icon::search, colors::hintOnWhite, 20), QLineEdit::LeadingPosition);
    // A clear button of its own, shown while there is text: Qt's reads its picture through every
    // installed image-format plug-in, which this way never load.
    QAction* clear = _search->addAction(iconFor(Icon::cancel, colors::hintOnWhite, 20), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("clearSearch"));
    // The field starts empty and textChanged has not fired yet, so the first state is set by hand.
    clear->setVisible(false);
    connect(_search, &QLineEdit::textChanged, clear,
            [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    connect(clear, &QAction::triggered, _search, &QLineEdit::clear);
    _search->setStyleSheet(QString::fromLatin1(searchStyle));
    // Sends the field's key presses through eventFilter, where Escape is handled.
    _search->installEventFilter(this);
    // Clearing the field by its button or by Escape also arrives here, so neither has to refresh
    // the list itself.
    connect(_search, &QLineEdit::textChanged, this, &LocationSidebar::_onQueryEdited);
    return _search;
}

QWidget* LocationSidebar::_buildFilter()
{
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("locationFilter"));
    box->setAccessibleName(QStringLiteral("Location filter"));
    box->setFixedHeight(filterHeight);
    box->setStyleSheet(QString::fromLatin1(filterStyle));
    auto* row = new QHBoxLayout(box);
    // The checked segment's fill keeps 3 px of the box around it; neighbours need no gap of their own,
    // as only one is ever filled, and the longer labels ("Favorites", "Streaming") need the room.
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    _segments = new QButtonGroup(this);
    _segments->setExclusive(true);
    for (const Segment& segment : segments) {
        auto* button = new QPushButton(QLatin1String(segment.label), box);
        button->setObjectName(QLatin1String(segment.objectName));
        button->setAccessibleName(QLatin1String(segment.label));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        // Reached with Tab; a click should not leave a focus frame behind.
        button->setFocusPolicy(Qt::TabFocus);
        // Equal shares whatever the label's length.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        row->addWidget(button, 1);
        _segments->addButton(button);
        // Uses clicked, which setChecked does not emit, so _syncFilterControls can set the buttons
        // without coming back into _setFilter. Clicking the segment already checked does arrive.
        connect(button, &QPushButton::clicked, this, [this, key = segment.key] { _setFilter(key.toString()); });
    }
    return box;
}

QWidget* LocationSidebar::_buildNote()
{
    // Stays empty here; _syncFilterControls gives it text and icon or hides it.
    _note = new QWidget(this);
    _note->setObjectName(QStringLiteral("filterNote"));
    auto* row = new QHBoxLayout(_note);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(8);
    _noteIcon = new QLabel(_note);
    _noteIcon->setObjectName(QStringLiteral("filterNoteIcon"));
    _noteIcon->setFixedSize(noteIconSize, noteIconSize);
    _noteText = plainLabel({}, _note);
    _noteText->setObjectName(QStringLiteral("filterNoteText"));
    applyTextStyle(_noteText, AppTheme::smallBody());
    row->addWidget(_noteIcon);
    row->addWidget(_noteText, 1);
    return _note;
}

QWidget* LocationSidebar::_buildListArea()
{
    _listArea = new QStackedWidget(this);
    _listArea->setObjectName(QStringLiteral("locationListArea"));
    _dimming = new QGraphicsOpacityEffect(_listArea);
    _dimming->setOpacity(0.5);
    // The effect stays in place all the time and is only switched on while the list is locked.
    _dimming->setEnabled(false);
    _listArea->setGraphicsEffect(_dimming);

    _model = new LocationListModel(this);
    _delegate = new LocationDelegate(this);
    // Held under its own type as well, since the two key callbacks are not members of QListView.
    auto* view = new LocationListView(_listArea);
    _list = view;
    _list->setObjectName(QStringLiteral("locationList"));
    _list->setAccessibleName(QStringLiteral("Locations"));
    _list->setAccessibleDescription(
        QStringLiteral("Enter selects the focused location; Ctrl+D adds it to or removes it from the favorites"));
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    // Lets the view measure one row for all, which holds as long as sizeHint returns a fixed
    // height.
    _list->setUniformItemSizes(true);
    // The chosen location comes from the model's SelectedRole. The view's current index is only
    // the keyboard's place, so moving it does not choose anything.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    // No editor opens, but the view still passes mouse events to the delegate's editorEvent.
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // One step is half a row, 30 px.
    _list->verticalScrollBar()->setSingleStep(LocationDelegate::rowHeight / 2);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    _list->viewport()->setAttribute(Qt::WA_Hover);
    _list->setStyleSheet(QString::fromLatin1(listStyle));
    // Keyboard and mouse end in the same two methods, so the checks there cover both.
    view->onChoose = [this](const QModelIndex& index) { _select(index); };
    view->onFavorite = [this](const QModelIndex& index) { _toggleFavorite(index); };
    connect(_delegate, &LocationDelegate::rowClicked, this, &LocationSidebar::_select);
    connect(_delegate, &LocationDelegate::favoriteClicked, this, &LocationSidebar::_toggleFavorite);

    _emptyText = plainLabel({}, _listArea);
    _emptyText->setObjectName(QStringLiteral("locationsEmptyText"));
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setWordWrap(true);
    applyTextStyle(_emptyText, AppTheme::mediumBody().withColour(colors::secondaryText));

    _listArea->addWidget(_list);
    _listArea->addWidget(_emptyText);
    return _listArea;
}

void LocationSidebar::_stopListeningToVpn()
{
    // There is no manager before the first call. Resetting the pointer afterwards makes a second
    // call harmless.
    if (_vpn)
        _vpn->removeListener(_vpnListener);
    _vpn.reset();
}

void LocationSidebar::_listenToVpn()
{
    // Has to come before _vpn is overwritten, or the listener would stay on the old manager with
    // no way to remove it.
    _stopListeningToVpn();
    _vpn = _container.read(vpnManagerProvider);
    _vpnListener = _vpn->addListener([this](const VpnManagerState& before, const VpnManagerState& next) {
        if (before.vpnStatus != next.vpnStatus)
            _syncEngaged();
    });
    // The new manager may already be in another status than the old one, and the listener only
    // reports later changes.
    _syncEngaged();
}

void LocationSidebar::_syncEngaged()
{
    _engaged = isEngaged(_vpn->state().vpnStatus);
    // Disabled, the list and everything in it take no mouse, wheel or key input at all.
    _listArea->setEnabled(!_engaged);
    _dimming->setEnabled(_engaged);
    _list->viewport()->setCursor(_engaged ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void LocationSidebar::_syncFilterControls()
{
    const QList<QAbstractButton*> buttons = _segments->buttons();
    // Relies on the buttons coming back in the order they were added. The text in _filter decides
    // which one is checked, not the click.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        buttons[i]->setChecked(segments[i].key == _filter);
    const std::optional<SidebarNote> note = SidebarFilter::note(_filter);
    _note->setVisible(note.has_value());
    if (note) {
        // Drawn anew for each note at the widget's current pixel ratio.
        _noteIcon->setPixmap(iconPixmap(note->icon, colors::brandBlue, noteIconSize, devicePixelRatioF()));
        _noteText->setText(note->text);
    }
}

// viewChanged is true when the user changed the filter or the query, which sends the list to its
// top. A change of the server state passes false and leaves the scroll position to the view.
void LocationSidebar::_syncList(bool viewChanged)
{
    const ServerListState& state = _servers->state();
    std::vector<qsizetype> rows = _shown.shownRows(state, _filter, _query);
    // Read now because rows is moved into the model below.
    const bool empty = rows.empty();
    // The keyboard's place in the list is a record; it stays on it while that record is shown.
    const VpnServerPtr focused = _model->serverAt(_list->currentIndex());
    _model->show(state, std::move(rows));

    if (empty) {
        _emptyText->setText(SidebarFilter::emptyText(_filter));
        _listArea->setCurrentWidget(_emptyText);
        // Leaves _selectionShown as it was, so the first scroll to the selection can still happen
        // once there are rows.
        return;
    }
    _listArea->setCurrentWidget(_list);
    const int focusedRow = _model->rowOf(focused.get());
    // After a reset the current row is -1, so a record now at row 3 is made current again. When
    // the model kept its rows the numbers agree and nothing is done. With no record focused, rowOf
    // gives -1.
    if (focusedRow >= 0 && focusedRow != _list->currentIndex().row()) {
        // Putting the keyboard back where it was must not scroll the list.
        _list->setAutoScroll(false);
        _list->setCurrentIndex(_model->index(focusedRow));
        _list->setAutoScroll(true);
    }
    if (viewChanged) {
        _list->scrollToTop();
        // Once the user has searched or filtered, a selection that arrives later must not pull the
        // list away from the top.
        _selectionShown = true;
    } else if (!_selectionShown) {
        // The list opens at the selection, wherever it is; the selection arrives just after the list.
        const int selected = _model->selectedRow();
        if (selected >= 0) {
            // EnsureVisible does not scroll if the row is already in view.
            _list->scrollTo(_model->index(selected), QAbstractItemView::EnsureVisible);
            _selectionShown = true;
        }
    }
}

void LocationSidebar::_onQueryEdited(const QString& text)
{
    // Lower-cased once here, so shownRows gets the query in that form; spaces are kept as typed.
    _query = text.toLower();
    _syncList(true);
}

void LocationSidebar::_setFilter(const QString& key)
{
    // Compared before _filter is overwritten. Clicking the current segment again keeps the scroll
    // position, yet still asks for its selection below.
    const bool changed = key != _filter;
    _filter = key;
    _syncFilterControls();
    _syncList(changed);
    // A filter may bring a location of its own to select; null means the selection stays.
    if (const VpnServerPtr choice = SidebarFilter::selectionFor(_filter, _servers->state()))
        runQuietly(_servers->selectServer(choice), QStringLiteral("Could not save the selected location: "));
}

void LocationSidebar::_select(const QModelIndex& index)
{
    const VpnServerPtr server = _model->serverAt(index);
    // Checked here too, besides the disabled list, so no caller can change the selection while
    // engaged. An index that is not a row gives a null server.
    if (_engaged || !server)
        return;
    runQuietly(_servers->selectServer(server), QStringLiteral("Could not save the selected location: "));
}

void LocationSidebar::_toggleFavorite(const QModelIndex& index)
{
    const VpnServerPtr server = _model->serverAt(index);
    if (_engaged || !server)
        return;
    // The heart is not repainted from here; the notifier's listener brings the new favourites to
    // the model.
    runQuietly(_servers->toggleFavorite(server), QStringLiteral("Could not save the favorite locations: "));
}

bool LocationSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Escape is used up only when there is text to clear. On an empty field or with a modifier
        // it passes on and keeps its usual meaning.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !_search->text().isEmpty()) {
            _search->clear();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LocationSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colors::white);
    // The hairline that parts the sidebar from the connection panel.
    const int edge = isRightToLeft() ? 0 : width() - 1;
    painter.fillRect(QRect(edge, 0, 1, height()), colors::border);
}

} // namespace quindle
