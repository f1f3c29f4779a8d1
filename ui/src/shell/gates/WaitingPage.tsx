// A page with one muted line, shown while a gate waits for the core.
export function WaitingPage({ text }: { text: string }) {
  return (
    <div className="waiting-page" role="status">
      <p className="muted">{text}</p>
    </div>
  );
}
