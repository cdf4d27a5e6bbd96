#pragma once
// The about box: Korvel's name and icon, the version built into the
// executable, the maker and the maker's web page. It has no close box and
// closes with OK (or Enter).

#include <QDialog>

class QLabel;
class QPushButton;

namespace korvel {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 338;
    static constexpr int kHeight = 176;

    // versionText is what ReadFileVersion gives for the running program.
    explicit TAboutBox(const QString& versionText, QWidget* parent = nullptr);

    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void WebButtonClick();

    QLabel* version_;
    QPushButton* webButton_;
    QPushButton* okButton_;
};

} // namespace korvel
