// The page's title as the document holds it.
function documentTitle() {
    return document.title;
}
