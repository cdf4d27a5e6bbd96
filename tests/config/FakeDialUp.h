/*
 * Answers the DialUp calls from public fields a test can set at any time, so a missing service or
 * a failed listing needs no real one; dialling, hanging up and the connection check give fixed
 * results.
 */
#pragma once
// A dial-up service with a fixed phone book, for the settings dialog's tests.

#include "dialup/DialUp.h"

#include <QStringList>

#include <utility>

namespace korvel::test {

class FakeDialUp final : public DialUp {
public:
    explicit FakeDialUp(QStringList phoneBook = {}) : entries(std::move(phoneBook)) {}

    bool installed = true;
    bool listingWorks = true;
    QStringList entries;

    bool IsDialUpInstalled() override { return installed; }
    bool ListEntries(QStringList& names) override
    {
        // A failed listing leaves the caller's names untouched.
        if (!listingWorks)
            return false;
        names = entries;
        return true;
    }
    int DialConnection(const QString&) override { return 1; }
    int HangUpConnection(const QString&, const TellUser&) override { return 0; }
    bool IsInternetConnected() override { return false; }
};

} // namespace korvel::test
