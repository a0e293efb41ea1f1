/*
 * Gives message boxes, progress dialogs and the program's own input dialogs one frameless look.
 * isSheetCandidate decides by type and dynamic properties whether a window takes part, and
 * prepareSheet then rewrites its content, style sheet and window flags and leaves it transparent.
 * InputSheet builds a titled dialog whose editor and button row are added afterwards, and
 * askTextSheet runs one for a line of text. Icons are painted at run time from the current
 * palette, with their symbols cut out of a coloured shape.
 */
#include "ui/theme/InputSheet.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextDocument>
#include <QWindow>

namespace uisheet::detail {

namespace {

// Dynamic property names: the first marks a dialog as a sheet, the second keeps a window out even
// if it is marked, and the third records that the one-time preparation has run.
constexpr const char* kSheet = "morvellanSheet";
constexpr const char* kNoSheet = "morvellanNoSheet";
constexpr const char* kPrepared = "uisheetPrepared";

using R = PaletteRole;

// A rounded triangle: each corner turned with a quadratic curve 4.5 px either side.
QPainterPath roundedTriangle()
{
    const QPointF top(26, 6.5), right(47.5, 44.5), left(4.5, 44.5);
    const double r = 4.5;
    // Gives the point r px from `from` on the way to `to`. The two points must differ, as their
    // distance is the divisor.
    auto towards = [r](QPointF from, QPointF to) {
        const QPointF d = to - from;
        const double len = std::hypot(d.x(), d.y());
        return from + d * (r / len);
    };
    QPainterPath path;
    path.moveTo(towards(top, right));
    path.lineTo(towards(right, top));
    path.quadTo(right, towards(right, left));
    path.lineTo(towards(left, right));
    path.quadTo(left, towards(left, top));
    path.lineTo(towards(top, left));
    path.quadTo(top, towards(top, right));
    path.closeSubpath();
    return path;
}

SheetIconKind kindForMessageIcon(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Information: return SheetIconKind::Info;
    case QMessageBox::Warning: return SheetIconKind::Warning;
    case QMessageBox::Critical: return SheetIconKind::Critical;
    case QMessageBox::Question: return SheetIconKind::Question;
    default: return SheetIconKind::None;
    }
}

void prepareMessageBox(QMessageBox* box)
{
    const double ratio = box->devicePixelRatioF();
    // A standard icon is replaced by its drawn counterpart. A box without one keeps a pixmap of
    // its own, and gets the Info icon only when it has neither.
    const SheetIconKind kind = kindForMessageIcon(box->icon());
    if (kind != SheetIconKind::None)
        box->setIconPixmap(sheetIcon(kind, ratio));
    else if (box->iconPixmap().isNull())
        box->setIconPixmap(sheetIcon(SheetIconKind::Info, ratio));

    const QString title = box->windowTitle().trimmed();
    const QString text = box->text();
    const QString informative = box->informativeText();
    // With no title bar the title has to appear inside the box: it becomes the main text and the
    // old text moves to the smaller informative text. Title "Delete track" with text "This cannot
    // be undone." turns into exactly those two lines. Nothing moves when the text already contains
    // the title, which also stops a repeated pass, or when rich text is involved, since joining
    // with plain line breaks would not suit markup.
    if (title.isEmpty() || title == QLatin1String("Morvellan") || text.contains(title)
        || box->textFormat() == Qt::RichText || Qt::mightBeRichText(text) || Qt::mightBeRichText(informative))
        return;
    box->setInformativeText(informative.isEmpty() ? text : text + QStringLiteral("\n\n") + informative);
    box->setText(title);
}

} // namespace

InputSheet::InputSheet(QWidget* parent, const QString& title, const QString& body, SheetIconKind icon)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // This property is what makes isSheetCandidate accept the dialog, as it is neither a
    // QMessageBox nor a QProgressDialog.
    setProperty(kSheet, true);
    setWindowTitle(title);
    setMinimumWidth(460);

    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(6, 8, 6, 6);
    main->setSpacing(16);

    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(sheetIcon(icon, devicePixelRatioF()));
    iconLabel->setAlignment(Qt::AlignTop);
    iconLabel->setFixedWidth(52);
    main->addWidget(iconLabel, 0, Qt::AlignTop);

    m_textColumn = new QVBoxLayout;
    m_textColumn->setSpacing(6);
    main->addLayout(m_textColumn, 1);

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setWordWrap(true);
    titleLabel->setObjectName(QStringLiteral("sheetTitle"));
    m_textColumn->addWidget(titleLabel);

    // One trailing colon is cut, so "New name:" reads "New name". What is left is shown only when
    // it says more than the title: body "Rename:" under title "Rename" adds no label.
    QString text = body;
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    if (!text.trimmed().isEmpty() && text.trimmed() != title.trimmed()) {
        auto* bodyLabel = new QLabel(text, this);
        bodyLabel->setWordWrap(true);
        bodyLabel->setObjectName(QStringLiteral("sheetBody"));
        m_textColumn->addWidget(bodyLabel);
    }
    m_textColumn->addSpacing(6);
}

InputSheet::~InputSheet() = default;

// Puts the editor under the texts and closes the column with Cancel and the confirm button. Call
// it once per sheet, since each call adds another button row. The layout makes the editor a child
// of the sheet, which then owns it.
void InputSheet::addEditor(QWidget* editor)
{
    m_textColumn->addWidget(editor);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 12, 0, 6);
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and Cancel would then take
    // over as the default button while it has focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A title such as "Rename track" labels the confirm button "Rename", in any letter case; other
    // titles give "OK".
    const bool rename = windowTitle().startsWith(QLatin1String("Rename"), Qt::CaseInsensitive);
    auto* confirm = new QPushButton(rename ? QStringLiteral("Rename") : QStringLiteral("OK"), this);
    confirm->setDefault(true);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(cancel);
    row->addWidget(confirm);
    m_textColumn->addLayout(row);
    editor->setFocus(Qt::OtherFocusReason);
}

QPixmap sheetIcon(SheetIconKind kind, double ratio)
{
    // The shapes below use a 52 by 52 logical grid. A ratio of 1.5 gives 78 real pixels, and
    // setDevicePixelRatio lets the painter keep the logical coordinates.
    const int side = int(ratio * 52);
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    if (kind == SheetIconKind::None)
        return pixmap;

    const ThemePalette& palette = currentPalette();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = kind == SheetIconKind::Critical ? palette[R::danger]
        : kind == SheetIconKind::Warning                 ? palette[R::warning]
                                                         : palette[R::accent];
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    switch (kind) {
    case SheetIconKind::Warning: p.drawPath(roundedTriangle()); break;
    case SheetIconKind::Edit:
    case SheetIconKind::Number:
    case SheetIconKind::List: p.drawRoundedRect(QRectF(6, 6, 40, 40), 10, 10); break;
    default: p.drawEllipse(QPointF(26, 26), 20, 20); break;
    }

    // From here on painting erases: the symbol becomes a hole through which the background shows.
    // The black of pens and brushes has no effect on the result.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    auto roundPen = [](double width) {
        QPen pen(Qt::black, width);
        pen.setCapStyle(Qt::RoundCap);
        return pen;
    };
    switch (kind) {
    case SheetIconKind::Info: p.drawPath(glyphOutline(QStringLiteral("i"), QPointF(26, 26), 25)); break;
    case SheetIconKind::Warning: p.drawPath(glyphOutline(QStringLiteral("!"), QPointF(26, 31.5), 21)); break;
    case SheetIconKind::Question: p.drawPath(glyphOutline(QStringLiteral("?"), QPointF(26, 26), 26)); break;
    case SheetIconKind::Critical:
        p.setPen(roundPen(4.2));
        p.drawLine(QPointF(19.5, 19.5), QPointF(32.5, 32.5));
        p.drawLine(QPointF(32.5, 19.5), QPointF(19.5, 32.5));
        break;
    case SheetIconKind::Edit: {
        p.save();
        // The pencil is laid out upright around the centre and turned 45 degrees clockwise, so its
        // tip points to the lower left. Gaps of 1.4 px between cap, body and tip keep the fill
        // colour and separate the parts.
        p.translate(26, 26);
        p.rotate(45);
        p.drawRoundedRect(QRectF(-3.6, -13, 7.2, 4.2), 1.2, 1.2);
        p.drawRect(QRectF(-3.6, -7.4, 7.2, 14.2));
        const QPointF tip[3] = { { -3.6, 8.2 }, { 3.6, 8.2 }, { 0, 14.5 } };
        p.drawPolygon(tip, 3);
        p.restore();
        break;
    }
    case SheetIconKind::Number:
        p.setPen(roundPen(3.4));
        p.drawLine(QPointF(23.5, 16), QPointF(20.5, 36));
        p.drawLine(QPointF(31.5, 16), QPointF(28.5, 36));
        p.drawLine(QPointF(16, 22), QPointF(36, 22));
        p.drawLine(QPointF(16, 30), QPointF(36, 30));
        break;
    case SheetIconKind::List:
        // Three rows at y = 18, 26 and 34, each a dot and a bar centred on the same height.
        for (const double d : { -8.0, 0.0, 8.0 }) {
            p.drawEllipse(QPointF(17, 26 + d), 2.4, 2.4);
            p.drawRoundedRect(QRectF(22, 24 + d, 14, 4), 2, 2);
        }
        break;
    default: break;
    }
    return pixmap;
}

bool isSheetCandidate(QWidget* window)
{
    if (!window || !window->isWindow() || window->property(kNoSheet).toBool())
        return false;
    return window->property(kSheet).toBool() || qobject_cast<QMessageBox*>(window)
        || qobject_cast<QProgressDialog*>(window);
}

Qt::WindowFlags sheetWindowFlags(Qt::WindowFlags flags)
{
    // Replaces the window type and drops the title-bar button and title hints, then adds
    // Qt::Dialog (0x3) and Qt::FramelessWindowHint (0x800). Other hints, such as staying on top,
    // survive. A second application changes nothing, so prepareSheet can compare old and new
    // flags.
    return Qt::WindowFlags::fromInt((flags.toInt() & 0xF7FE0F00) | 0x803);
}

// May be called repeatedly for one window. Texts, margins and style sheet are handled on the first
// call only, because the sheet is appended and would grow each time; flags and opacity are set on
// each call.
void prepareSheet(QWidget* window)
{
    if (!window)
        return;
    const bool preparedBefore = window->property(kPrepared).toBool();
    // Set before the work starts, so a call made from within it skips the one-time part.
    window->setProperty(kPrepared, true);

    if (!preparedBefore) {
        if (auto* box = qobject_cast<QMessageBox*>(window))
            prepareMessageBox(box);
        if (auto* progress = qobject_cast<QProgressDialog*>(window)) {
            if (auto* label = progress->findChild<QLabel*>())
                label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            progress->setMinimumWidth(440);
            for (QPushButton* button : progress->findChildren<QPushButton*>()) {
                // With auto-default on, the dialog could make this button the default when shown,
                // and Enter would then press it.
                button->setAutoDefault(false);
                button->setDefault(false);
            }
        }
        window->setContentsMargins(14, 12, 14, 8);
        // The window's own style sheet comes first, so on equal specificity the rules added here
        // win. The placeholders are expanded this once; a window shown again keeps the result.
        QString sheet = window->styleSheet() + expandThemeTemplate(sheetTemplate());
        // The rounded border needs a translucent window; on an opaque one the square corners would
        // show behind it.
        if (window->testAttribute(Qt::WA_TranslucentBackground))
            sheet += expandThemeTemplate(QStringLiteral("QDialog { border:1px solid ${border}; border-radius:8px; }"));
        window->setStyleSheet(sheet);
    }

    const Qt::WindowFlags old = window->windowFlags();
    const Qt::WindowFlags flags = sheetWindowFlags(old);
    if (flags != old) {
        // overrideWindowFlags only records the flags in the widget, where setWindowFlags would
        // hide the window. An already created native window therefore has to be told separately.
        window->overrideWindowFlags(flags);
        if (QWindow* handle = window->windowHandle())
            handle->setFlags(flags);
    }
    // Leaves the window fully transparent, on repeated calls too; the caller has to raise the
    // opacity again for it to be seen.
    window->setWindowOpacity(0.0);
}

// The selectors depend on object names: sheetTitle and sheetBody are set in the InputSheet
// constructor, and the qt_msgbox names are those Qt gives the labels of a QMessageBox. Renaming
// either side loses the styling. button-layout:1 fixes one button order on every platform.
const QString& sheetTemplate()
{
    static const QString text = QStringLiteral(
        "QDialog { background:${panelBg}; }"
        "QDialog QLabel { color:${textSecondary}; font-size:12.5px; background:transparent; }"
        "QLabel#qt_msgbox_label, QLabel#sheetTitle { color:${textBright}; font-size:16px; font-weight:600; }"
        "QLabel#qt_msgbox_label { min-width:400px; }"
        "QMessageBox, QDialogButtonBox { button-layout:1; }"
        "QLabel#qt_msgbox_informativelabel, QLabel#sheetBody { color:${textSecondary}; font-size:12.5px; }"
        "QProgressDialog QLabel { color:${textBright}; font-size:14px; font-weight:600; min-width:380px; padding:6px 4px 2px 4px; }"
        "QProgressDialog QPushButton:default { background:${surfaceRaised}; color:${textStandard}; }"
        "QProgressDialog QPushButton:default:hover { background:${buttonHover}; }"
        "QDialog QPushButton { background:${surfaceRaised}; color:${textStandard}; border:0; border-radius:7px;  padding:7px 16px; min-width:56px; font-size:12.5px; font-weight:500; }"
        "QDialog QPushButton:hover { background:${buttonHover}; }"
        "QDialog QPushButton:default { background:${accent}; color:${textOnAccent}; }"
        "QDialog QPushButton:default:hover { background:${accentBright}; }"
        "QDialog QPushButton:disabled { color:${textMuted}; }"
        "QDialog QLineEdit, QDialog QComboBox, QDialog QSpinBox, QDialog QDoubleSpinBox {  background:${workspaceBg}; color:${textBright}; border:1px solid ${border}; border-radius:7px;  padding:6px 9px; font-size:13px; selection-background-color:${accentDim}; }"
        "QDialog QLineEdit:focus, QDialog QComboBox:focus, QDialog QSpinBox:focus, QDialog QDoubleSpinBox:focus {  border:1px solid ${accent}; }"
        "QDialog QProgressBar { background:${workspaceBg}; border:0; border-radius:3px; max-height:6px; min-height:6px;  color:transparent; text-align:center; }"
        "QDialog QProgressBar::chunk { background:${accent}; border-radius:3px; }"
        "QDialog QCheckBox { color:${textSecondary}; font-size:12px; }"
        "QDialog QTextEdit, QDialog QPlainTextEdit { background:${workspaceBg}; color:${textStandard};  border:1px solid ${borderSubtle}; border-radius:6px; }");
    return text;
}


// `text` is both the initial content and the result. It is written only on acceptance, so Cancel
// leaves it untouched, and an accepted empty line is returned as it is. exec() runs its own event
// loop until the sheet closes, so other events are handled meanwhile.
bool askTextSheet(QWidget* parent, const QString& title, const QString& body, QString& text)
{
    InputSheet sheet(parent, title, body, SheetIconKind::Edit);
    auto* edit = new QLineEdit(text);
    edit->setEchoMode(QLineEdit::Normal);
    edit->setInputMethodHints(Qt::ImhNone);
    // With the old text selected, typing replaces it at once.
    edit->selectAll();
    sheet.addEditor(edit);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    text = edit->text();
    return true;
}

} // namespace uisheet::detail
