// Reads arbitrary bytes as a project document, then writes the state and
// reads it again: neither step may crash or invoke undefined behaviour.

#include "model/ProjectState.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    bool ok = false;
    const morvellan::ProjectState state = morvellan::readProjectDocument(bytes, &ok);
    const QByteArray text = QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact);
    bool again = false;
    const morvellan::ProjectState second = morvellan::readProjectDocument(text, &again);
    if (!again)
        std::abort(); // the writer must always produce a readable document
    (void)second;
    return 0;
}
