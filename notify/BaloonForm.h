#pragma once
// The Messages window: a small window that stays on top, at the bottom
// right of the screen, listing sender and subject of every message in the
// mailbox (MailView's ShownMessages, read in place by MessageGridModel). The
// all-messages summary shows it with ShowSummary; its text decides the
// window's height and caption but is never drawn. The Delete button or the
// Delete key, after a confirmation, queues the selected message for deletion
// by the next check of its own mailbox and takes its row, and only it, out
// of the list. The columns always share the grid's width, the Subject
// taking what From and Account (as wide as its names) leave; a cell too
// narrow for its text shows it whole as a tip. A refresh keeps the same
// message of the same mailbox selected wherever its row went. While it is
// open, a change of the primary screen's available part (a panel that
// comes, goes or has its strut counted late) places it again at once.
//
// Sender and subject come from the server: they are shown as people read
// them (DisplayedHeader.h) and as plain text everywhere: grid, caption,
// confirmation box.

#include "mail/MailInfo.h"

#include <QMargins>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QPushButton;
class QTableView;

namespace korvel {

class MailboxDeletions;
class MailView;
class MessageGridModel;

class TBaloonForm final : public QWidget {
public:
    static constexpr int kClientWidth = 400;
    static constexpr int kClientHeight = 79;

    // mail and deletions belong to the main window and outlive this window;
    // the window shows mail.ShownMessages and takes a deleted row out of it.
    TBaloonForm(MailView& mail, MailboxDeletions& deletions, QWidget* parent = nullptr);

    // Sizes and places the window for text, takes its caption from the text
    // before the first CR, fills the grid and shows the window on top
    // without taking the keyboard focus.
    void ShowSummary(const QString& text);
    // The shown messages stay; the new ones among them are marked anew.
    void MarkNewMessages();
    // With several accounts: names the account of each message of a list,
    // shown in a third column "Account"; without (nullptr), two columns.
    using AccountsOf = std::function<QStringList(const TMailList&)>;
    void SetAccountsOf(AccountsOf accountsOf);
    // The delete command: asks, then queues the selected message.
    void MessageDeleteButtonClick();

    QTableView* MessageGrid = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* MessageDeleteButton = nullptr;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The question the delete command asks, exactly (CR between the lines),
    // from and subject being the values as received; with several accounts
    // a last line names the account the message is deleted from.
    static QString DeleteConfirmationText(const QString& from, const QString& subject, const QString& account);
    static QString DeleteConfirmationCaption();
    // The caption after a deletion left count messages in the list.
    static QString CaptionAfterDelete(qsizetype count);
    // Rebuilds the grid from ShownMessages: one row per record, at least one
    // (blank, never selected) row.
    void FillMessageGrid();
    void FormCreate();
    void buildControls();
    void FitColumns();
    bool AskDeleteConfirmation(const TMailInfo& chosen);
    int CurrentRow() const;
    void SelectRow(int row);
    // Where the message chosen in row selected is in ShownMessages now; -1
    // when it is gone.
    int IndexOfChosen(int selected, const TMailInfo& chosen) const;
    int SummaryTextHeight(const QString& text) const;
    void PlaceForText(const QString& text);
    void PlaceAgainIfTheFrameChanged();
    // Watches the available part of the primary screen, whichever it is.
    void FollowThePrimaryScreen();
    void PlaceAgainForTheScreen();
    // What the window manager adds around the window: as X11 reports it, or
    // what it will add while X11 reports nothing yet.
    QMargins FrameMargins();

    MailView& mail_;
    TMailList& shownMessages_;
    MessageGridModel* model_ = nullptr;
    AccountsOf accountsOf_;
    // The message of the selected row, kept to find it again after a
    // refresh rebuilt the list.
    TMailInfo selected_;
    bool hasSelected_ = false;
    MailboxDeletions& deletions_;
    int maximizedHeight_ = 0; // the bottom edge of the available screen area when the window was made
    // The summary the window was last placed for, and the frame (width and
    // height it adds) that placing assumed.
    QString placedText_;
    QMargins placedFrame_;
    QMargins seenFrame_; // the last frame X11 reported
    QMetaObject::Connection availableChanged_; // of the primary screen
};

} // namespace korvel
