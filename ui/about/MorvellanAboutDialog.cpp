/*
 * Stacks the about box's widgets in one vertical column and routes its two links. A click on the
 * link label arrives in openLink, which asks one of two function slots shared by the whole process
 * before it acts. Through those slots other code decides how an address opens and supplies the
 * licences window, so the dialog needs no knowledge of either. Both accessors return a reference,
 * and a slot is filled by assigning to it.
 */
#include "ui/about/MorvellanAboutDialog.h"

#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QDesktopServices>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const char* const kSite = "https://morvellan.app/";

} // namespace

std::function<void(const QUrl&)>& MorvellanAboutDialog::urlOpener()
{
    // Created empty on the first call; assigning to it affects all about boxes, including one
    // already open.
    static std::function<void(const QUrl&)> opener;
    return opener;
}

std::function<void(QWidget*)>& MorvellanAboutDialog::licencesHook()
{
    static std::function<void(QWidget*)> hook;
    return hook;
}

MorvellanAboutDialog::MorvellanAboutDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Morvellan"));
    applyThemeTemplate(this, QStringLiteral("QDialog { background: ${panelBg}; } QLabel { color: ${textStandard}; "
                                            "background: transparent; } QLabel a { color: ${accent}; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(12);
    // The dialog is the Qt parent of its widgets and deletes them, so the public pointers are
    // valid as long as the dialog lives.
    icon = new abouticon::IconWidget(this);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("Morvellan"), this);
    name->setFont(scaledUiFont(26, 300));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    display = new aboutlcd::Display(QStringLiteral("MORVELLAN 2027 BETA  BUILD 22"), this);
    layout->addWidget(display);
    credits = new Credits::CreditsRollWidget(this);
    credits->setFixedHeight(140);
    layout->addWidget(credits);
    auto* links = new QLabel(QStringLiteral("<a href=\"site\">morvellan.app</a> &nbsp;·&nbsp; "
                                            "<a href=\"licences\">Third-Party Licenses</a>"),
                             this);
    links->setAlignment(Qt::AlignCenter);
    links->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The hrefs are plain words, not addresses. A QLabel does not open links itself by default, so
    // the word is emitted here and openLink gives it a meaning.
    connect(links, &QLabel::linkActivated, this, [this](const QString& link) { openLink(link); });
    layout->addWidget(links);
    resize(420, 520);
}

void MorvellanAboutDialog::openLink(const QString& link)
{
    if (link == QLatin1String("site")) {
        const QUrl url(QString::fromLatin1(kSite));
        if (urlOpener())
            urlOpener()(url);
        else
            QDesktopServices::openUrl(url);
        return;
    }
    // With an empty hook the click does nothing.
    if (licencesHook())
        licencesHook()(this);
}
