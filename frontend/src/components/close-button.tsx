import { closeCurrentWindow } from "../lib/bridge";

// The frameless window's only way to close, fixed in the top-right corner above everything.
export function CloseButton() {
  const handleClose = () => {
    closeCurrentWindow().catch((error) => console.error("Failed to close the window", error));
  };

  return (
    <div className="fixed right-0 top-0 z-50 p-4">
      <button
        type="button"
        aria-label="close"
        onClick={handleClose}
        className="rounded-full p-2 text-white/70 transition-colors duration-150 hover:bg-red-600/80 hover:text-white"
      >
        <svg className="h-6 w-6" viewBox="0 0 24 24" fill="none" stroke="currentColor" aria-hidden="true">
          <path strokeLinecap="round" strokeLinejoin="round" strokeWidth={2} d="M6 18L18 6M6 6l12 12" />
        </svg>
      </button>
    </div>
  );
}
