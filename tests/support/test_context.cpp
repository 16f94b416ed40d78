#include "support/test_context.h"

TestContext::TestContext(const QString& baseUrl) {
    auto fake = std::make_unique<FakePlatform>(dir.path());
    platform = fake.get();
    auto vault = std::make_unique<MemoryCredentialStore>();
    credentials = vault.get();
    ctx = std::make_unique<AppContext>(KvStore::open(dir.filePath(QStringLiteral("kv.sqlite3"))),
                                       std::move(fake), std::move(vault), baseUrl);
}
