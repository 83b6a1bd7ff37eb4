#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace sorvane::platform {

// A PDF document read with poppler (glib). It answers what the repair engine and
// its screens ask of a platform PDF document: does it open, how many pages, the
// text of a page, a thumbnail, and a rewrite of every readable page onto a cairo
// PDF surface, which keeps vector content and selectable text.
//
// One document is used from one thread at a time; separate documents may be used
// on separate threads.
class PdfDocument {
public:
    // Nothing when poppler cannot open the file (damaged beyond reconstruction,
    // encrypted with a password, not a PDF, unreadable).
    static std::unique_ptr<PdfDocument> open(const QString& path);

    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int pageCount() const;

    // The text of one page; nothing when the index is out of range or the page
    // cannot be loaded.
    std::optional<QString> pageText(int index) const;

    // The page drawn on white, scaled to fit inside `box` (aspect kept); a null
    // image when the page cannot be loaded or the box is empty.
    QImage thumbnail(int index, const QSize& box) const;

    // Whether drawing the page leaves any mark on white: a page whose text
    // lacks its font, or whose content is gone, loads and draws nothing.
    bool pageShowsAnything(int index) const;

    // Draws every page that loads onto a new cairo PDF surface at `outputPath`
    // (replacing what is there). Returns the number of pages written, or nothing
    // when no page loaded or cairo reported an error; a failed write removes its
    // partial file.
    std::optional<int> writeRewrite(const QString& outputPath) const;

private:
    struct Handle;
    explicit PdfDocument(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> m_handle;
};

} // namespace sorvane::platform
