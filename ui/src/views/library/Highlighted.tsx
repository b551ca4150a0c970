// A text with the search words marked.
import { highlightPieces } from './library_search';

export function Highlighted({ text, words }: { text: string; words: string[] }) {
  return (
    <>
      {highlightPieces(text, words).map((piece, index) =>
        piece.hit ? <mark key={index}>{piece.text}</mark> : <span key={index}>{piece.text}</span>,
      )}
    </>
  );
}
