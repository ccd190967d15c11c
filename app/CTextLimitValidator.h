#pragma once
// Refuses typing that would make an edit longer than its limit (and, for number fields, any
// character that is not a digit). Texts set by the program are not checked while they are
// set, as with an edit control's text limit; reading them back is where a long text is
// caught (CDownloaderDlg::UpdateData).

#include <QValidator>

namespace revazavu {

class CTextLimitValidator : public QValidator {
public:
    // maxChars 0: no limit.
    CTextLimitValidator(int maxChars, bool digitsOnly, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
    int maxChars() const { return m_nMaxChars; }

private:
    int m_nMaxChars;
    bool m_bDigitsOnly;
};

} // namespace revazavu
