/*
 * Builds two small modal dialogs on the stack and runs each with exec, so a call returns only once
 * the user has closed its dialog. One shows fixed facts about a voice; in the other, each edit of
 * the word refreshes its phonemes and the button queues the word for speech. Both use the same
 * helpers for labels, window set-up and the button box, and their widgets are children of the
 * dialog, so they go with it.
 */
#include "speech/EngineDialogs.h"

#include "speech/SpeechText.h"
#include "speech/TtsEngine.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel::sayloom {

namespace {

// Voice names and phonemes come from espeak-ng's data files: never rich text.
QLabel* PlainLabel(const QString& text, const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void PrepareEngineDialog(QDialog& dialog, const QString& title)
{
    dialog.setWindowTitle(title);
    // Modal to the settings dialog only: the program's windows stay usable.
    dialog.setWindowModality(Qt::WindowModal);
}

// Close has the reject role, so the box emits rejected, not accepted; reject then makes exec
// return 0, which keeps the end code from being negative.
QDialogButtonBox* CloseButtonBox(QDialog& dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

} // namespace

int32_t ShowAboutDialog(QWidget* owner, const Voice& voice, const QString& engineVersion)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("SayloomAboutDialog"));
    PrepareEngineDialog(dialog, QStringLiteral("About the voice"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Voice:"), PlainLabel(voice.name, "voice", &dialog));
    form->addRow(QStringLiteral("Languages:"),
                 PlainLabel(voice.languages.join(QStringLiteral(", ")), "languages", &dialog));
    form->addRow(QStringLiteral("Engine:"),
                 PlainLabel(QStringLiteral("espeak-ng ") + engineVersion, "engine", &dialog));
    // The form layout was made without a parent; addLayout hands it to this layout, which belongs
    // to the dialog.
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(CloseButtonBox(dialog));
    return dialog.exec();
}

int32_t ShowLexiconDialog(QWidget* owner, std::weak_ptr<TtsEngine> engine)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("SayloomLexiconDialog"));
    const auto held = engine.lock();
    PrepareEngineDialog(dialog, QStringLiteral("Lexicon: ") + (held ? held->Mode().name : QString()));

    auto* word = new QLineEdit(&dialog);
    word->setObjectName(QStringLiteral("word"));
    auto* phonemes = PlainLabel(QString(), "phonemes", &dialog);
    auto* speak = new QPushButton(QStringLiteral("&Speak"), &dialog);
    speak->setObjectName(QStringLiteral("speak"));

    // Runs on the dialog's own thread at each edit, so it may wait for espeak-ng to finish a
    // piece. Blank input clears the label instead of asking for phonemes.
    QObject::connect(word, &QLineEdit::textChanged, &dialog, [engine, phonemes](const QString& text) {
        const auto held = engine.lock();
        phonemes->setText(held && !text.trimmed().isEmpty() ? held->Phonemes(text) : QString());
    });
    QObject::connect(speak, &QPushButton::clicked, &dialog, [engine, word] {
        const auto held = engine.lock();
        // PlainSpeechText turns control characters into blanks, and TextData only queues the word,
        // so the click returns without waiting for the speech and repeated clicks are spoken one
        // after another.
        if (held && !word->text().trimmed().isEmpty())
            held->TextData(PlainSpeechText(word->text().toUtf8().constData()));
    });

    auto* wordRow = new QHBoxLayout;
    wordRow->addWidget(word);
    wordRow->addWidget(speak);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Word:"), wordRow);
    form->addRow(QStringLiteral("Phonemes:"), phonemes);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(CloseButtonBox(dialog));
    return dialog.exec();
}

} // namespace korvel::sayloom
