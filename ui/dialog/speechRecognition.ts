// Dictation through the web platform's speech recognition, where the web view has it.

export interface SpeechAlternative {
  transcript: string;
}

export interface SpeechResultEvent {
  resultIndex: number;
  results: ArrayLike<ArrayLike<SpeechAlternative>>;
}

export interface SpeechRecognitionLike {
  lang: string;
  continuous: boolean;
  interimResults: boolean;
  onresult: ((event: SpeechResultEvent) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
}

export type SpeechRecognitionConstructor = new () => SpeechRecognitionLike;

type WithRecognition = {
  SpeechRecognition?: SpeechRecognitionConstructor;
  webkitSpeechRecognition?: SpeechRecognitionConstructor;
};

export function getSpeechRecognition(): SpeechRecognitionConstructor | undefined {
  if (typeof window === "undefined") return undefined;
  const scope = window as unknown as WithRecognition;
  return scope.SpeechRecognition ?? scope.webkitSpeechRecognition;
}

/** The first alternative of every result from the event's index on, joined. */
export function transcriptOf(event: SpeechResultEvent): string {
  let text = "";
  for (let i = event.resultIndex; i < event.results.length; i++) text += event.results[i][0]?.transcript ?? "";
  return text;
}
