// Scrolls the page by dy CSS pixels, for pages whose wheel events go nowhere.
function scrollByPixels(dy) {
    scrollBy(0, dy);
    return "ok";
}
