/*
 * Reports the whole text as Invalid when it is longer than the limit or, in digits-only mode,
 * holds a non-digit; otherwise Acceptable, never Intermediate.
 */
#include "app/CTextLimitValidator.h"

#include <algorithm>

namespace revazavu {

CTextLimitValidator::CTextLimitValidator(int maxChars, bool digitsOnly, QObject* parent)
    : QValidator(parent), m_nMaxChars(maxChars), m_bDigitsOnly(digitsOnly) {}

QValidator::State CTextLimitValidator::validate(QString& input, int&) const {
    if (m_nMaxChars > 0 && input.size() > m_nMaxChars)
        return Invalid;
    if (m_bDigitsOnly &&
        !std::all_of(input.cbegin(), input.cend(), [](QChar c) { return c.isDigit(); }))
        return Invalid;
    return Acceptable;
}

} // namespace revazavu
