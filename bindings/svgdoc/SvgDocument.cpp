/*
 * Opens, saves and exposes an SVG drawing through the automation interfaces, leaving nearly all
 * the work to the Model that each document owns. Reading goes from the file to bytes, from the
 * bytes to fromText() and from there into Model::load(); shapes come back out as ShapeRef keys
 * wrapped in interface objects. Selection, page size, undo and command groups live in that same
 * Model, so whatever is handed out works on one shared state. The application class keeps one
 * document pointer, which may be empty, and answers its active-object calls from it.
 */
#include "bindings/svgdoc/SvgDocument.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/SafeFile.h"
#include "bindings/svgdoc/SvgObjects.h"
#include "i18n/uNestI18n.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace lumbrava::svgdoc {

using detail::Model;
using detail::ShapeRef;
using platform::ComPtr;
using platform::makeCom;

SvgDocument::SvgDocument() : model_(std::make_unique<Model>()) {}
SvgDocument::~SvgDocument() = default;

ComPtr<SvgDocument> SvgDocument::open(const std::string &path, const SvgReadOptions &options) {
    int error = 0;
    const std::optional<std::string> bytes = platform::readFileBytes(path, &error);
    // A missing file gets the translated message; another failure shows the system's own text for
    // the error number, such as a refused permission.
    if (!bytes)
        throw FileError(path + ": " +
                        (error == ENOENT ? i18n::Translate("file_not_found")
                                         : std::string(std::strerror(error))));
    ComPtr<SvgDocument> document = fromText(*bytes, path, options);
    // Set only here, so a drawing built from text has no path. save() compares its target with
    // this path to protect the input file.
    document->model_->path = path;
    return document;
}

ComPtr<SvgDocument> SvgDocument::fromText(std::string_view text, const std::string &name,
                                          const SvgReadOptions &options) {
    ComPtr<SvgDocument> document = makeCom<SvgDocument>();
    document->model_->load(text, name, options);
    return document;
}

const std::string &SvgDocument::path() const {
    return model_->path;
}

void SvgDocument::save(const std::string &path, bool overwriteInput) const {
    if (!overwriteInput && !model_->path.empty()) {
        std::error_code ec;
        // equivalent() compares the files themselves, not the spelling of their names, so a
        // relative path or a link to the input is caught too. In its error_code form a target that
        // does not exist yet gives false instead of throwing, and the save goes on.
        if (std::filesystem::equivalent(path, model_->path, ec))
            throw FileError(platform::formatText(i18n::Translate("file_is_input"), path));
    }
    platform::writeFileAtomically(path, model_->serialise());
}

std::string SvgDocument::text() const {
    return model_->serialise();
}

namespace {
// Refs whose shape, or a clone on the way to it, has left the drawing are dropped, so a selection
// that outlived a deletion gives a shorter range and no error.
ComPtr<vgcore::IVGShapeRange> rangeOf(SvgDocument *document, const std::vector<ShapeRef> &refs) {
    std::vector<ComPtr<vgcore::IVGShape>> shapes;
    for (const ShapeRef &r : refs)
        if (document->model().exists(r))
            shapes.push_back(detail::makeShape(document, r));
    return makeCom<detail::SvgShapeRange>(ComPtr<SvgDocument>(document), std::move(shapes));
}
} // namespace

ComPtr<vgcore::IVGShapeRange> SvgDocument::topLevelShapes(vgcore::LeftOutShapes *leftOut) {
    return rangeOf(this, model_->topLevel(leftOut));
}

ComPtr<vgcore::IVGShape> SvgDocument::shapeById(const std::string &id) {
    pugi::xml_node n = model_->findById(id);
    // typeOf() gives 0 for elements that are not shapes, such as a gradient, so their ids answer
    // as if nothing had been found.
    if (!n || !model_->typeOf(n))
        return {};
    return detail::makeShape(this, model_->refOf(n));
}

ComPtr<vgcore::IVGShapeRange> SvgDocument::selection() {
    return rangeOf(this, model_->selection);
}

vgcore::LeftOutShapes SvgDocument::selectAll() {
    vgcore::LeftOutShapes leftOut;
    model_->selection = model_->topLevel(&leftOut);
    return leftOut;
}

void SvgDocument::setSelection(const ComPtr<vgcore::IVGShapeRange> &range) {
    if (!range || range->count() == 0) {
        model_->selection.clear();
        return;
    }
    range->createSelection();
}

ComPtr<vgcore::IVGWindow> SvgDocument::window() {
    return makeCom<detail::SvgWindow>(ComPtr<SvgDocument>(this));
}

double SvgDocument::millimetresPerUnit() const {
    return model_->unitMm;
}
double SvgDocument::pageWidth() const {
    return model_->pageWidth;
}
double SvgDocument::pageHeight() const {
    return model_->pageHeight;
}
int SvgDocument::commandGroupDepth() const {
    return model_->groupDepth;
}
int SvgDocument::undoSteps() const {
    return static_cast<int>(model_->undoStack.size());
}
int SvgDocument::newRectangleCalls() const {
    return model_->newRectangleCalls;
}
int SvgDocument::refreshCount() const {
    return model_->refreshes;
}

int SvgDocument::unit() {
    return model_->unitCode;
}
int SvgDocument::referencePoint() {
    return model_->referencePoint;
}

void SvgDocument::setReferencePoint(int referencePoint) {
    if (referencePoint < 1 || referencePoint > 9)
        throw HostError("Unknown reference point " + std::to_string(referencePoint) + ".");
    model_->referencePoint = referencePoint;
}

void SvgDocument::beginCommandGroup(const std::string &) {
    model_->beginGroup();
}
void SvgDocument::endCommandGroup() {
    model_->endGroup();
}

void SvgDocument::undo(int levels) {
    // Zero levels are accepted and still close the open command groups, because Model::undo() does
    // that before it counts levels.
    if (levels < 0)
        throw HostError("The number of undo steps cannot be negative.");
    model_->undo(levels);
}

ComPtr<vgcore::IVGLayer> SvgDocument::activeLayer() {
    return makeCom<detail::SvgLayer>(ComPtr<SvgDocument>(this),
                                     model_->keyOf(model_->activeLayer()));
}

ComPtr<SvgDocument> SvgApplication::openDocument(const std::string &path,
                                                 const SvgReadOptions &options) {
    document_ = SvgDocument::open(path, options);
    return document_;
}

void SvgApplication::setActiveDocument(ComPtr<SvgDocument> document) {
    document_ = std::move(document);
}

ComPtr<vgcore::IVGDocument> SvgApplication::activeDocument() {
    return document_;
}

ComPtr<vgcore::IVGWindow> SvgApplication::activeWindow() {
    if (!document_)
        return {};
    return document_->window();
}

ComPtr<vgcore::IVGShapeRange> SvgApplication::activeSelectionRange() {
    // The caller gets a range object even with no document open, where activeWindow() gives null.
    if (!document_)
        return makeCom<detail::SvgShapeRange>();
    return document_->selection();
}

ComPtr<vgcore::IVGShapeRange> SvgApplication::createShapeRange() {
    return makeCom<detail::SvgShapeRange>(document_);
}

} // namespace lumbrava::svgdoc
