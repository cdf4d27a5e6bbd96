#pragma once
// What an operation below the program body tells its owner: success, or a
// failure with the sentence the user is to read and the caption of its box
// (empty: the program's title). Only the owner, app/ or a window, decides
// whether and when to show it (ShowIfFailed, base/MessageBox.h). A failure
// without a text is one the user is not told of.

#include <QString>

#include <utility>

namespace korvel {

class [[nodiscard]] Outcome {
public:
    // Success.
    Outcome() = default;
    static Outcome Failure(QString text, QString caption = QString())
    {
        Outcome failed;
        failed.succeeded_ = false;
        failed.text_ = std::move(text);
        failed.caption_ = std::move(caption);
        return failed;
    }

    bool Succeeded() const { return succeeded_; }
    // Empty on success.
    const QString& Text() const { return text_; }
    const QString& Caption() const { return caption_; }

private:
    bool succeeded_ = true;
    QString text_;
    QString caption_;
};

} // namespace korvel
