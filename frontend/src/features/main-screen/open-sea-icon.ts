// The collection link's round icon, drawn here rather than shipped as a file.
const svg =
  '<svg xmlns="http://www.w3.org/2000/svg" width="66" height="66" viewBox="0 0 66 66">' +
  '<circle cx="33" cy="33" r="33" fill="#2081E2"/>' +
  '<path d="M14 37.5 27 17.5 32 37.5Z" fill="#fff"/>' +
  '<path d="M35 14c7 4 12 12 12 20 0 1.5-.2 3-.5 3.5H35Z" fill="#fff"/>' +
  '<path d="M12 41h42c-1.5 6.5-7 11-14 11H26c-7 0-12.5-4.5-14-11Z" fill="#fff"/>' +
  '<path d="M33 14v27" stroke="#2081E2" stroke-width="2"/>' +
  "</svg>";

export const openSeaIcon = "data:image/svg+xml," + encodeURIComponent(svg);
