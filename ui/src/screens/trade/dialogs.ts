// The one way the trade screens tell the user something in a dialog: the
// browser's own alert, behind one helper so that every such text goes
// through a single place (and a browser test meets each as a dialog it can
// read and accept).
export function alertUser(text: string): void {
  window.alert(text);
}
