// Text the user named (a company, a cost centre, a person) that may be far
// longer than its place: cut with an ellipsis, whole in the tooltip.
export function LongText({ text, className }: { text: string; className?: string }) {
  return (
    <span className={className ? `long-text ${className}` : 'long-text'} title={text}>
      {text}
    </span>
  );
}
