#pragma once
// An AppContext on a temp SQLite file, a fake platform and an in-memory vault.

#include "core/app_context.h"
#include "support/fake_platform.h"

#include <QTemporaryDir>
#include <memory>

struct TestContext {
    explicit TestContext(const QString& baseUrl = QStringLiteral("http://127.0.0.1:9"));

    QTemporaryDir dir;
    FakePlatform* platform = nullptr;             // owned by ctx
    MemoryCredentialStore* credentials = nullptr; // owned by ctx
    std::unique_ptr<AppContext> ctx;
};
