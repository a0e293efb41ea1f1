#pragma once
// An index of the installed plug-ins for one import: every VST3 module and
// VST2 file of the plug-in folders under several keys, built on the first
// lookup from the folder listings and moduleinfo.json (no plug-in is loaded).
// Used from the import's thread only.

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace pluginscan {

/** A class id without "-", "{", "}" in upper case, and for 32 digits also its
    form with the GUID text order swapped to byte order (and back). */
QStringList vst3ClassIdTextForms(const QString& text);

class InstalledPluginIndex {
public:
    void build();
    QString findVst2(const QString& fileName, const QString& name);
    QString findVst3(const QString& classId, const QString& name, const QString& fileName);
    /** The VST3 module that stands for a VST2 plug-in: by wrapper class ids, then by name keys. */
    QString findVst3ForVst2(const QString& textA, const QString& textB, std::uint32_t uniqueId);

private:
    QMap<QString, QString> m_vst3ByBaseName;
    QMap<QString, QString> m_vst3ByClassId;
    QMap<QString, QString> m_vst2ByBaseName;
    QMap<QString, QString> m_vst3ByNameKey;
    QMap<QString, QString> m_vst2ByNameKey;
    bool m_built = false;
};

} // namespace pluginscan
