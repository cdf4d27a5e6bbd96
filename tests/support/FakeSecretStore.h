#pragma once
// A password store for logic tests: entries in a map, named as the keyring
// names them. It can stand for no keyring at all (every call answers at once
// that nothing was done), a keyring that refuses (answers that nothing was
// given or done), and a keyring that keeps the caller waiting (answers only
// when the test calls AnswerAll, as while the user unlocks it).

#include "keyring/KeychainSecretStore.h"
#include "keyring/SecretStore.h"

#include <QList>
#include <QMap>
#include <QPointer>

#include <functional>

namespace korvel::test {

class FakeSecretStore final : public SecretStore {
public:
    enum class TMode { Answers, Absent, Refuses };
    TMode Mode = TMode::Answers;
    // Answers wait for AnswerAll.
    bool Deferred = false;
    QMap<QString, QString> Entries;
    int Reads = 0;

    void Read(const TSecretKey& key, QObject* context, ReadDone done) override
    {
        ++Reads;
        const QString name = KeyringEntryName(key);
        answer(context, [this, name, done] {
            if (Mode == TMode::Answers && Entries.contains(name))
                done(Entries.value(name));
            else
                done(std::nullopt);
        });
    }
    void Write(const TSecretKey& key, const QString& secret, QObject* context, WriteDone done) override
    {
        const QString name = KeyringEntryName(key);
        answer(context, [this, name, secret, done] {
            if (Mode == TMode::Answers)
                Entries.insert(name, secret);
            done(Mode == TMode::Answers);
        });
    }
    void Remove(const TSecretKey& key, QObject* context, WriteDone done) override
    {
        const QString name = KeyringEntryName(key);
        answer(context, [this, name, done] {
            if (Mode == TMode::Answers)
                Entries.remove(name);
            done(Mode == TMode::Answers);
        });
    }

    TKeyringState State() const override
    {
        switch (Mode) {
        case TMode::Absent:
            return TKeyringState::Absent;
        case TMode::Refuses:
            return TKeyringState::Declined;
        case TMode::Answers:
            break;
        }
        return TKeyringState::Usable;
    }

    void AnswerAll()
    {
        const QList<std::function<void()>> waiting = std::exchange(waiting_, {});
        for (const auto& answer : waiting)
            answer();
    }
    qsizetype Waiting() const { return waiting_.size(); }

private:
    void answer(QObject* context, std::function<void()> run)
    {
        auto guarded = [context = QPointer<QObject>(context), run = std::move(run)] {
            if (context)
                run();
        };
        // No keyring on the bus is known at once.
        if (Deferred && Mode != TMode::Absent)
            waiting_.append(guarded);
        else
            guarded();
    }

    QList<std::function<void()>> waiting_;
};

} // namespace korvel::test
