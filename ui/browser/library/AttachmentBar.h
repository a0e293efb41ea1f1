#pragma once
// The attachments of a bug report: an add button, a hint line and one row
// per staged copy of a photo or video, each with its Remove button. At most
// five files and 20 MB together. [[ gui_thread ]]

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace helpui {

class AttachmentBar : public QWidget
{
public:
    static constexpr int maxFiles = 5;
    static constexpr qint64 maxBytes = 20LL * 1048576;

    /** Staged copies go into `stagingFolder` (created when missing). */
    explicit AttachmentBar(const QString& stagingFolder, QWidget* parent = nullptr);

    QStringList paths;
    QPushButton* addButton = nullptr;
    QLabel* hint = nullptr;

    /** Whether one more file of that size fits; on refusal the hint says why. */
    bool canAdd(qint64 size, const QString& fileName);
    /** Appends a staged file and shows its row. */
    void addRow(const QString& stagedPath, const QString& displayName);
    /** Copies a file into the staging folder when it fits; false when refused or not copied. */
    bool addFile(const QString& source);
    /** An empty text restores the default hint. */
    void setStatusText(const QString& text);
    /** The default hint. */
    static QString defaultHint();

private:
    QString m_staging;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace helpui
