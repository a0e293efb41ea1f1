#include "ui/editors/clipeditor/BeatGridEstimate.h"

#include <QRegularExpression>
#include <QStringList>

BeatGridEstimator& beatGridEstimator()
{
    static BeatGridEstimator estimator;
    return estimator;
}

BeatGridResult estimateBeatGrid(const float* mono, std::int64_t count, int sampleRate, const BeatGridOptions& options)
{
    const BeatGridEstimator& e = beatGridEstimator();
    return e ? e(mono, count, sampleRate, options) : BeatGridResult {};
}

double tempoHintFromPath(const QString& path)
{
    static const QRegularExpression number(QStringLiteral("(?:^|[^0-9.])([0-9]{2,3}(?:\\.[0-9]+)?)\\s*[_ -]?bpm"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        const QRegularExpressionMatch m = number.match(*it);
        if (m.hasMatch()) {
            const double bpm = m.captured(1).toDouble();
            if (bpm >= 20.0 && bpm <= 999.0)
                return bpm;
        }
    }
    return 0.0;
}
