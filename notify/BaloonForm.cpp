#include "notify/BaloonForm.h"

#include "chrome/MessageBoxLook.h"

#include "mail/DeletionQueue.h"
#include "mail/DisplayedHeader.h"
#include "mail/MailView.h"
#include "notify/BaloonGeometry.h"
#include "notify/MessageGridModel.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QHelpEvent>
#include <QScreen>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace korvel {

namespace {

constexpr int kPanelHeight = 25;
// The columns share the grid's width in this ratio, so both always fit.
constexpr int kFromColumnWidth = 191;
constexpr int kSubjectColumnWidth = 294;
constexpr int kRowHeight = 18;
constexpr int kTextMargin = 15; // the summary text is measured 15 in from each side
// A measuring rectangle far taller than any screen: the text is measured,
// not drawn, and the height is cut to the screen afterwards.
constexpr int kMeasureHeight = 1 << 24;

// A cell too narrow for its text shows the whole text as its tip.
class CutCellTips final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QStyle* style = view->style();
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view).width()
            - 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, &cell, view) + 1);
        if (!cell.text.isEmpty() && cell.fontMetrics.horizontalAdvance(cell.text) > room) {
            // The text comes from a server: escaped, so it is shown as it
            // stands and never read as markup.
            QToolTip::showText(event->globalPos(),
                               QStringLiteral("<p style='white-space:pre'>%1</p>").arg(cell.text.toHtmlEscaped()), view,
                               option.rect);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
};

QRect PrimaryScreenGeometry(bool availableOnly)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return availableOnly ? screen->availableGeometry() : screen->geometry();
}

// The lines of a summary that can change the window's height. Each line is
// at least half a font height tall, so the lines that fill four screens
// already make the window as tall as the screen lets it be (PlaceBaloon):
// the summary of a mailbox of 10,000 messages is not laid out whole.
QString LinesThatSetTheHeight(const QString& text, int fontHeight)
{
    const qsizetype mostLines = 4 * qsizetype(std::max(1, PrimaryScreenGeometry(false).height()))
            / std::max(1, fontHeight / 2)
        + 1;
    qsizetype lineEnd = -1;
    for (qsizetype line = 0; line < mostLines; ++line) {
        lineEnd = text.indexOf(u'\r', lineEnd + 1);
        if (lineEnd < 0)
            return text;
    }
    return text.left(lineEnd);
}

} // namespace

TBaloonForm::TBaloonForm(MailView& mail, MailboxDeletions& deletions, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , mail_(mail)
    , shownMessages_(mail.ShownMessages)
    , deletions_(deletions)
{
    buildControls();
    FormCreate();
}

void TBaloonForm::FormCreate()
{
    const QRect available = PrimaryScreenGeometry(true);
    maximizedHeight_ = available.isValid() ? available.y() + available.height() : 0;
    // A panel that comes, goes or changes its strut while the window is
    // open, or another primary screen, moves the window at once, not only
    // at its next showing.
    FollowThePrimaryScreen();
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] {
        FollowThePrimaryScreen();
        PlaceAgainForTheScreen();
    });
}

void TBaloonForm::FollowThePrimaryScreen()
{
    disconnect(availableChanged_);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        availableChanged_
            = connect(screen, &QScreen::availableGeometryChanged, this, [this] { PlaceAgainForTheScreen(); });
}

void TBaloonForm::PlaceAgainForTheScreen()
{
    if (isVisible())
        PlaceForText(placedText_);
}

void TBaloonForm::buildControls()
{
    setWindowTitle(QStringLiteral("Messages"));
    // A caption bar with the close box only; on top of other windows.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    // Shown without taking the focus from the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(kClientWidth, kClientHeight);

    QPalette tooltipColours = palette();
    tooltipColours.setColor(QPalette::Window, tooltipColours.color(QPalette::ToolTipBase));
    tooltipColours.setColor(QPalette::Base, tooltipColours.color(QPalette::ToolTipBase));
    setPalette(tooltipColours);
    setAutoFillBackground(true);
    QFont smallFont = font();
    smallFont.setPointSize(8);
    setFont(smallFont);

    MessageGrid = new QTableView(this);
    MessageGrid->setObjectName(QStringLiteral("MessageGrid"));
    model_ = new MessageGridModel(mail_, MessageGrid);
    MessageGrid->setModel(model_);
    MessageGrid->verticalHeader()->hide();
    MessageGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MessageGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    MessageGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The Subject takes the width From and Account leave.
    MessageGrid->horizontalHeader()->setSectionResizeMode(MessageGridModel::SubjectColumn, QHeaderView::Stretch);
    MessageGrid->horizontalHeader()->setStretchLastSection(false);
    MessageGrid->setItemDelegate(new CutCellTips(MessageGrid));
    MessageGrid->viewport()->installEventFilter(this);
    MessageGrid->setShowGrid(true);
    MessageGrid->setTabKeyNavigation(true);
    MessageGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    MessageGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    MessageGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MessageGrid->setWordWrap(false);
    MessageGrid->installEventFilter(this);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(kPanelHeight);
    MessageDeleteButton = new QPushButton(QStringLiteral("Delete"), Panel1);
    MessageDeleteButton->setFixedSize(75, 17);
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 4, kClientWidth - 312 - 75, 0); // at 312,4, kept to the right
    panelLayout->addStretch();
    panelLayout->addWidget(MessageDeleteButton, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The summary decides the height, not the grid's wish for room.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(MessageGrid);
    layout->addWidget(Panel1);

    connect(MessageDeleteButton, &QPushButton::clicked, this, [this] { MessageDeleteButtonClick(); });
    connect(MessageGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.row() < shownMessages_.size()) {
                    selected_ = shownMessages_.at(current.row());
                    hasSelected_ = true;
                }
            });
}

void TBaloonForm::FitColumns()
{
    int width = MessageGrid->viewport()->width();
    if (model_->WithAccounts()) {
        // As wide as the longest account name or the header, never more
        // than a third of the grid.
        const QFontMetrics cells(MessageGrid->font());
        const int focusMargin = MessageGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, MessageGrid);
        const int padding = 2 * (focusMargin + 1) + cells.averageCharWidth();
        int widest = MessageGrid->horizontalHeader()->fontMetrics().horizontalAdvance(
            model_->headerData(MessageGridModel::AccountColumn, Qt::Horizontal).toString());
        for (const QString& name : model_->AccountNames())
            widest = std::max(widest, cells.horizontalAdvance(name));
        const int accountWidth = std::min(widest + padding, width / 3);
        MessageGrid->setColumnWidth(MessageGridModel::AccountColumn, accountWidth);
        width -= accountWidth;
    }
    // The Subject (stretched) takes the rest.
    MessageGrid->setColumnWidth(MessageGridModel::FromColumn,
                                width * kFromColumnWidth / (kFromColumnWidth + kSubjectColumnWidth));
}

int TBaloonForm::SummaryTextHeight(const QString& text) const
{
    const QFontMetrics metrics(font());
    // Lines of the summary end in CR; the measuring breaks lines at LF.
    QString lines = LinesThatSetTheHeight(text, metrics.height());
    lines.replace(u'\r', u'\n');
    const int textWidth = std::max(1, width() - 2 * kTextMargin);
    const QRect bounds = metrics.boundingRect(QRect(kTextMargin, kTextMargin, textWidth, kMeasureHeight),
                                              Qt::TextWordWrap, lines);
    return bounds.height();
}

QMargins TBaloonForm::FrameMargins()
{
    const QRect frame = frameGeometry();
    const QRect inside = geometry();
    const QMargins reported(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                            frame.bottom() - inside.bottom());
    if (!reported.isNull()) {
        seenFrame_ = reported;
        return reported;
    }
    // Until the window manager has framed the window, and again for a while
    // after it is shown anew, X11 reports no frame although one comes: the
    // frame seen last, else a title bar of the style's height.
    if (!seenFrame_.isNull() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return seenFrame_;
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return QMargins(1, titleBar, 1, 1);
}

void TBaloonForm::PlaceForText(const QString& text)
{
    // Heights and edges are of the whole window, frame included.
    const QMargins frame = FrameMargins();
    const BaloonPlacement place
        = PlaceBaloon(PrimaryScreenGeometry(false), PrimaryScreenGeometry(true), maximizedHeight_,
                      width() + frame.left() + frame.right(), SummaryTextHeight(text));
    placedText_ = LinesThatSetTheHeight(text, QFontMetrics(font()).height());
    placedFrame_ = frame;
    // The window itself, inside the frame: Qt's own idea of the frame may
    // still be none.
    const int top = place.MoveTop ? place.Top + frame.top() : y();
    setGeometry(place.Left + frame.left(), top, width(), std::max(1, place.Height - frame.top() - frame.bottom()));
}

void TBaloonForm::ShowSummary(const QString& text)
{
    if (const qsizetype lineEnd = text.indexOf(u'\r'); lineEnd >= 0)
        setWindowTitle(text.left(lineEnd));
    FillMessageGrid();
    MessageDeleteButton->setEnabled(!shownMessages_.isEmpty());
    show();
    raise();
    // Placed once shown: an X11 window manager maps a window shown again
    // where it was before it was hidden, whatever it was asked meanwhile.
    PlaceForText(text);
}

void TBaloonForm::MarkNewMessages() { model_->RefreshNewRows(); }

void TBaloonForm::PlaceAgainIfTheFrameChanged()
{
    // An X11 window manager frames the window some time after show(): the
    // placing above may have assumed another frame.
    if (isVisible() && FrameMargins() != placedFrame_)
        PlaceForText(placedText_);
}

bool TBaloonForm::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The frame becomes known with a move or resize, or only by the first
    // painting after the window manager has mapped the framed window.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Paint)
        PlaceAgainIfTheFrameChanged();
    return handled;
}

int TBaloonForm::CurrentRow() const { return MessageGrid->currentIndex().row(); }

void TBaloonForm::SelectRow(int row)
{
    if (row < 0) {
        MessageGrid->selectionModel()->clear();
        return;
    }
    MessageGrid->setCurrentIndex(model_->index(row, MessageGridModel::FromColumn));
}

void TBaloonForm::FillMessageGrid()
{
    const int keptRow = std::max(0, CurrentRow());
    // The accounts are named once per mailbox of the list, not per row.
    QHash<int, QString> accountNames;
    if (accountsOf_) {
        QSet<int> mailboxes;
        TMailList oneOfEach;
        for (const TMailInfo& message : shownMessages_) {
            if (!mailboxes.contains(message.Mailbox)) {
                mailboxes.insert(message.Mailbox);
                TMailInfo ofMailbox;
                ofMailbox.Mailbox = message.Mailbox;
                oneOfEach.append(ofMailbox);
            }
        }
        const QStringList names = accountsOf_(oneOfEach);
        for (qsizetype i = 0; i < oneOfEach.size() && i < names.size(); ++i)
            accountNames.insert(oneOfEach.at(i).Mailbox, names.at(i));
    }
    model_->Refresh(bool(accountsOf_), std::move(accountNames));
    FitColumns();
    // A row is selected, as in a grid: the message selected before wherever
    // it is now, else the row it was in (the last row when the list got
    // shorter); the blank row of an empty list is not.
    if (shownMessages_.isEmpty()) {
        SelectRow(-1);
        return;
    }
    int row = std::min<int>(keptRow, int(shownMessages_.size()) - 1);
    if (hasSelected_) {
        const auto same = std::find_if(shownMessages_.cbegin(), shownMessages_.cend(),
                                       [this](const TMailInfo& record) { return IsSameMessage(selected_, record); });
        if (same != shownMessages_.cend())
            row = int(same - shownMessages_.cbegin());
    }
    SelectRow(row);
}

void TBaloonForm::SetAccountsOf(AccountsOf accountsOf)
{
    accountsOf_ = std::move(accountsOf);
    FillMessageGrid();
}

int TBaloonForm::IndexOfChosen(int selected, const TMailInfo& chosen) const
{
    // The row chosen, unless a check rebuilt the list meanwhile: then the
    // same message of the same mailbox, wherever it is now. A copy of it in
    // another mailbox is another message.
    if (selected < shownMessages_.size() && shownMessages_.at(selected) == chosen)
        return selected;
    const auto found = std::find_if(shownMessages_.cbegin(), shownMessages_.cend(),
                                    [&chosen](const TMailInfo& record) { return IsSameMessage(chosen, record); });
    return found == shownMessages_.cend() ? -1 : int(found - shownMessages_.cbegin());
}

void TBaloonForm::MessageDeleteButtonClick()
{
    if (shownMessages_.isEmpty())
        return;
    const int selected = CurrentRow();
    if (selected < 0 || selected >= shownMessages_.size())
        return;
    // Copies: while the question is open a check may rebuild ShownMessages.
    const TMailInfo chosen = shownMessages_.at(selected);
    if (!AskDeleteConfirmation(chosen))
        return;
    const int index = IndexOfChosen(selected, chosen);
    if (index < 0)
        return;
    deletions_.QueueDelete(chosen);
    shownMessages_.removeAt(index);
    FillMessageGrid();
    setWindowTitle(CaptionAfterDelete(shownMessages_.size()));
    if (shownMessages_.isEmpty())
        MessageDeleteButton->setEnabled(false);
}

bool TBaloonForm::AskDeleteConfirmation(const TMailInfo& chosen)
{
    QString text = DeleteConfirmationText(chosen.From, chosen.Subject, model_->AccountName(chosen.Mailbox));
    text.replace(u'\r', u'\n'); // a plain-text label breaks lines at LF
    QMessageBox box(QMessageBox::NoIcon, DeleteConfirmationCaption(), text, QMessageBox::Ok | QMessageBox::Cancel,
                    this);
    box.setTextFormat(Qt::PlainText);
    GiveMessageBoxItsLook(box, MessageKind::Question);
    return box.exec() == QMessageBox::Ok;
}

QString TBaloonForm::DeleteConfirmationText(const QString& from, const QString& subject, const QString& account)
{
    QString text = QStringLiteral("Are you sure you want to delete this message?\rFrom :") + DisplayedAddresses(from)
        + QStringLiteral("\r") + QStringLiteral("Subject : ") + DisplayedSubject(subject);
    if (!account.isEmpty())
        text += QStringLiteral("\rAccount : ") + account;
    return text;
}

QString TBaloonForm::DeleteConfirmationCaption() { return QStringLiteral("Deleting Message"); }

QString TBaloonForm::CaptionAfterDelete(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("No Messages");
    if (count == 1)
        return QStringLiteral("One Message");
    return QString::number(count) + QStringLiteral(" Messages");
}

bool TBaloonForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == MessageGrid->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    // MessageGridKeyUp: the Delete key, whatever the shift state, once per
    // press (not for the repeats of a held key).
    if (watched == MessageGrid && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && !key->isAutoRepeat() && !shownMessages_.isEmpty()) {
            MessageDeleteButtonClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvel
