// Opens the web view's print dialog for the current page. The browser names
// the printed file and the page header after the document title, so the
// title is the document's own while the dialog is open and the screen's own
// again afterwards. The dialog opens on the next frame so that a view that
// has just been switched in is laid out before it is printed.
export function printWithTitle(title?: string): void {
  const previous = document.title;
  const retitle = title !== undefined && title !== '';
  if (retitle) document.title = title;
  window.requestAnimationFrame(() => {
    window.print();
    if (retitle) {
      window.requestAnimationFrame(() => {
        document.title = previous;
      });
    }
  });
}
