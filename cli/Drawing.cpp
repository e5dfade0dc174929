#include "cli/Drawing.h"

#include "bindings/dxfdoc/DxfDocument.h"
#include "bindings/platform/Errors.h"
#include "cli/Commands.h"

#include <algorithm>
#include <ostream>

namespace lumbrava::cli {

DrawingOptions parseDrawingOptions(const Arguments &args) {
    DrawingOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size())
                throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--select")
            o.selectIds = parseIdList(value());
        else if (a == "-o" || a == "--output") {
            if (!o.output.empty())
                throw UsageError("one output at a time");
            o.output = value();
            if (o.output.empty())
                throw UsageError(a + " needs a file name");
        } else if (a.size() > 1 && a[0] == '-')
            throw UsageError("unknown option '" + a + "'");
        else if (o.drawing.empty())
            o.drawing = a;
        else
            throw UsageError("one drawing at a time");
    }
    if (o.drawing.empty())
        throw UsageError("missing DRAWING.svg");
    return o;
}

OpenDrawing openDrawing(const std::string &path, const std::vector<std::string> &selectIds) {
    OpenDrawing d;
    d.application = platform::makeCom<svgdoc::SvgApplication>();
    if (dxfdoc::isDxfPath(path)) {
        dxfdoc::DxfLeftOut leftOut;
        d.document = dxfdoc::openDxf(path, &leftOut);
        d.dxfLeftOut = std::move(leftOut.kinds);
        d.application->setActiveDocument(d.document);
    } else {
        d.document = d.application->openDocument(path);
    }
    if (selectIds.empty()) {
        d.leftOut = d.document->selectAll();
        return d;
    }
    auto range = d.application->createShapeRange();
    for (const std::string &id : selectIds) {
        auto shape = d.document->shapeById(id);
        if (!shape)
            throw FileError(path + ": no shape with id '" + id + "'");
        range->add(shape);
    }
    range->createSelection();
    return d;
}

void reportLeftOut(std::ostream &err, const char *command, const OpenDrawing &drawing) {
    const vgcore::LeftOutShapes &n = drawing.leftOut;
    const std::pair<int, const char *> reasons[] = {
        {n.hidden, "hidden"}, {n.locked, "locked"}, {n.empty, "shows nothing"}};
    for (const auto &[count, reason] : reasons)
        if (count > 0)
            err << "plycado " << command << ": " << count << (count == 1 ? " shape" : " shapes")
                << " left out: " << reason << '\n';
    for (const auto &[kind, count] : drawing.dxfLeftOut)
        err << "plycado " << command << ": " << count << ' ' << kind
            << (count == 1 ? " entity" : " entities") << " left out: no outline to cut\n";
    const auto selected = drawing.application->activeSelectionRange();
    if (n.total() == 0 && (!selected || selected->count() == 0))
        err << "plycado " << command << ": the drawing holds no shapes\n";
}

std::vector<std::string> parseIdList(std::string_view text) {
    std::vector<std::string> ids;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view id = text.substr(0, comma);
        if (id.empty())
            throw UsageError("an empty id in the list of shapes to select");
        // A selection holds each shape once; twice would nest it twice.
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            throw UsageError("the id '" + std::string(id) + "' is listed twice");
        ids.emplace_back(id);
        if (comma == std::string_view::npos)
            return ids;
        text.remove_prefix(comma + 1);
    }
}

} // namespace lumbrava::cli
