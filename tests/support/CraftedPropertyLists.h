#pragma once

#include <QByteArray>
#include <QList>

namespace sorvane::test {

// XML property lists nesting 200,000 arrays (a few MB, under the read limit),
// each hiding one closing tag per level where a tag-counting check would take it
// for real: in a processing instruction, in an attribute value, in the DOCTYPE's
// internal subset. A parser given any of them recurses 200,000 levels deep.
struct CraftedXmlList {
    const char* where;
    QByteArray data;
};

inline QList<CraftedXmlList> deeplyNestedXmlLists(int levels = 200'000)
{
    const QByteArray head("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    const QByteArray plist("<plist version=\"1.0\">");
    const QByteArray tail("</plist>\n");
    QByteArray pi = head + plist;
    QByteArray attribute = head + plist;
    QByteArray subset = head + "<!DOCTYPE plist [<!-- ";
    QByteArray arrays;
    for (int i = 0; i < levels; ++i) {
        pi += "<array><?x ></array>?>";
        attribute += "<array a=\"></array>\">";
        subset += "</array>";
        arrays += "<array>";
    }
    subset += " -->]>" + plist + arrays;
    return {{"closers in a processing instruction", pi + tail},
            {"closers in an attribute value", attribute + tail},
            {"closers in a DOCTYPE internal subset", subset + tail}};
}

} // namespace sorvane::test
